// Control pipes of daemons (a FIFO the daemon reads commands from).
#pragma once

#include <string_view>

// Writes text to the FIFO at path in one write without blocking: fails
// (-1, errno ENXIO) when no daemon holds the pipe open for reading, instead
// of waiting for one. 0 on success.
int write_fifo(const char *path, std::string_view text);
