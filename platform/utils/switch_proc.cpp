/*
 * Builds paths to the switch's control files and reads the board's port order, each with a
 * built-in default.
 */
#include "platform/utils/switch_proc.h"

#include <cstdlib>
#include <vector>

#include "platform/board/board.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/strings.h"

std::string switch_proc_path(const std::string &below) {
    const char *dir = getenv("VELMAR_SWITCH_DIR");
    return std::string(dir && *dir ? dir : "/proc/switch") + "/" + below;
}

void getPortMapping(int map[6]) {
    for (int p = 0; p < 6; ++p)
        map[p] = p;
    std::vector<std::string> words = foreach_words(board_get("switch_port_map"));
    if (words.size() != 6)
        return;
    // All six words are checked before one is stored, so "1 2 3 4 0 9" leaves the identity map,
    // not a mixture.
    for (const std::string &w : words)
        if (!sv_valid_range(w, 0, 8))
            return;
    for (int p = 0; p < 6; ++p)
        map[p] = atoi(words[p].c_str());
}
