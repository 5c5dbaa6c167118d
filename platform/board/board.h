// Board description: what a real board answers from its hardware, read from
// "/etc/velmar/board" (one key=value per line; a missing key means the board
// does not have it). Keys: brand, name, base_mac, hw_type, mtd ("nvram:3
// velmar:5"), led_<n>, and the radio keys of the wireless layer.
#pragma once

#include <map>
#include <string>
#include <string_view>

constexpr const char *BOARD_FILE = "/etc/velmar/board";

// Value of one key, "" when absent. The file is read once per process.
std::string board_get(const char *key);
int getRouterBrand();          // the brand code, 0 when unknown
std::string getBoardName();
std::string getSystemMac();    // base MAC "xx:xx:xx:xx:xx:xx", "" when none
int getMTD(const char *name);  // partition number, -1 when the board has none of that name
int check_hw_type();           // hw_type as a number, 0 when absent

// The pairs of a board description text: "key=value" lines, blanks around key
// and value dropped, lines starting with '#' and lines without '=' skipped;
// a repeated key keeps its last value. (The reader behind board_get; tests
// also point that reader at another file with VELMAR_BOARD_FILE.)
std::map<std::string, std::string> board_parse(std::string_view text);
