// post_sysinit: the settings brought into shape (clean-up, migrations,
// defaults), forwarding and kernel tuning, the account files, the host name,
// and the login prompt.
#include <string>

#include "boot/board_codes.h"
#include "boot/boot.h"
#include "boot/build_info.h"
#include "platform/board/board.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/files.h"
#include "platform/utils/led.h"

namespace {

// start_sshd passes this same path to dropbear as the login banner if the file exists, so the two
// constants must stay equal.
constexpr const char *LOGIN_PROMPT = "/tmp/loginprompt";
// Every front-panel LED except the power LED starts dark.
constexpr int LEDS_OFF_AT_BOOT[] = {8, 9, 1, 6, 11, 12, 13, 4, 3, 7, 16, 17, 18};

// An alternate_name setting wins over the detected board name. Either one is cut to a single line,
// so it cannot push further lines into the prompt.
std::string board_display_name() {
    if (nvram_exists("alternate_name"))
        return first_line_of(nvram_safe_get("alternate_name"), "post_sysinit", "alternate_name");
    return first_line_of(getBoardName(), "post_sysinit", "the board name");
}

void write_login_prompt() {
    using namespace build_info;
    const std::string text = std::string("Velmar ") + VERSION + "-r" + BUILD_NUMBER + " " + EDITION + " " +
                             MAKER_NOTICE + "\n" + "Release: " + RELEASE_DATE + "\n" +
                             "Board: " + board_display_name() + "\n";
    write_file_or_log("post_sysinit", "login prompt not written", LOGIN_PROMPT, text, 0644);
}

}  // namespace

void start_post_sysinit() {
    const int brand = getRouterBrand();
    nvram_set("ntp_done", "0");
    led_control(0, LED_ON);
    for (int led : LEDS_OFF_AT_BOOT) led_control(led, LED_OFF);

    // Clean-up and migrations work on the stored values before start_restore_defaults runs;
    // clean_upnp among them reads the restore_defaults flag. tune_network and write_login_prompt
    // come later, so they read the settings as these steps leave them.
    start_nvram();
    if (board_codes::is_one_of(board_codes::VLAN2_ON_ET0, brand)) nvram_set("vlan2hwname", "et0");
    start_restore_defaults();

    writeprocsysnet("ipv4/ip_forward", "1");
    tune_network();
    writeprocsys("vm/dirty_writeback_centisecs",
                 nvram_default_get("vm.dirty_writeback_centisecs", "1500"));

    start_mkfiles();
    start_hostname();
    stop_httpd();
    write_login_prompt();
}
