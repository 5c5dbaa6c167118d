// Logging.
//
// vl_loginfo writes one line to syslog with the facility text as ident. When
// the environment names a log file in VELMAR_LOG_FILE, the line is appended
// there instead ("FACILITY: message"), which is how tests read log lines.
// A message is one line: trailing line breaks are dropped, inner ones become
// blanks. vl_debug prints only when VELMAR_DEBUG is set (a list of category
// numbers, or "all"; read once per process), to standard error and to the log
// with the facility "debug".
#pragma once

void vl_loginfo(const char *facility, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Logs a daemon start: "daemon successfully started" for status 0, else
// "daemon failed to start (status N)".
void vl_logstart(const char *facility, int status);
void vl_debug(int category, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool vl_debug_enabled(int category);
