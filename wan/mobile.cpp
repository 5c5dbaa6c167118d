// start_3g: the mobile-broadband branch of start_wan. The modem is prepared
// with comgt (APN, PIN, network mode), then dialled over PPP, or for a
// direct-IP modem its network interface gets a DHCP client.
//
// Values from settings reach comgt only through its environment, never a
// command line or a shell.
#include <cstdlib>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/modem.h"
#include "platform/utils/strings.h"
#include "wan/mobile.h"
#include "wan/ppp_options.h"
#include "wan/ppp_secrets.h"
#include "wan/wan.h"
#include "wan/wan_common.h"
#include "wan/wan_demand.h"

namespace wan {

namespace {

// The position is the value of the wan_dial setting, so a new order would change what saved
// settings dial. prepare_modem() also relies on it: entry 2, "ATDT#777", is the one dialled
// without setting an APN.
constexpr const char *DIAL_STRINGS[] = {"ATD*99***1#", "ATD*99#",     "ATDT#777",
                                        "ATD*99***3#", "ATD*99***2#", "ATD*99***4#"};
constexpr const char *DIAL_FALLBACK = "*99***1#";
constexpr size_t SUFFIX_BUF = 16, KEY_BUF = 30;
constexpr unsigned SYSCONFIG_DELAY = 3;
constexpr int NETMODE_TOGGLE = 5;

// Variables set for the comgt runs of this call only.
struct ComgtEnv {
    std::vector<std::string> names;
    ComgtEnv(std::initializer_list<std::pair<const char *, std::string>> vars) {
        for (const auto &[name, value] : vars) {
            // Overwrites a variable that already exists. The destructor then removes it and does
            // not bring an earlier value back, so two of these objects alive at once should not
            // share a name.
            setenv(name, value.c_str(), 1);
            names.emplace_back(name);
        }
    }
    ~ComgtEnv() {
        for (const std::string &n : names) unsetenv(n.c_str());
    }
};

// The argument array only points into args, which must stay alive until _evalpid() returns. The
// optional out is a redirection such as ">/tmp/comgt-dial.out".
int comgt(const std::vector<std::string> &args, const char *out = nullptr) {
    std::vector<const char *> argv = {"comgt"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return _evalpid(argv.data(), out, 0, nullptr);
}

// "" or "_N" for profile N of `wan_select` (a set value other than 1).
std::string profile_suffix() {
    const char *select = nvram_safe_get("wan_select");
    int n = atoi(select);
    // "2" gives "_2", while "1" and an empty setting give no suffix, so profile 1 uses the plain
    // setting names.
    return *select && n != 1 ? vl_cut(vl_sprintf("_%d", n), SUFFIX_BUF) : "";
}

// With the suffix "_2", "wan_apn" reads the setting "wan_apn_2".
std::string profile_get(const char *key, const std::string &sfx) {
    return nvram_safe_get(vl_cut(key + sfx, KEY_BUF).c_str());
}

// comgt's scripts put these values in quotes into AT command lines: a line
// break would end the command and start another, a double quote end the
// string. Such a value is not sent (its text is not logged: it may be secret).
bool modem_text(const char *what, const std::string &value) {
    // The unsigned type lets bytes from 0x80 up, as in UTF-8 text, pass; as negative numbers they
    // would count as control characters.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f || c == '"') {
            vl_loginfo("3g", "%s holds a line break, control character or double quote, not sent to the modem", what);
            return false;
        }
    return true;
}

// A SIM PIN is 4 to 8 digits.
bool sim_pin(const std::string &pin) {
    if (pin.size() >= 4 && pin.size() <= 8 && pin.find_first_not_of("0123456789") == std::string::npos)
        return true;
    vl_loginfo("3g", "wan_pin is no SIM PIN (4 to 8 digits), not sent to the modem");
    return false;
}

const char *dial_string(const std::string &value) {
    // The bounds match the six entries of DIAL_STRINGS, so the index below cannot leave the table.
    // A refused value dials the fallback.
    if (!sv_valid_range(value, 0, 5))
        return DIAL_FALLBACK;
    return DIAL_STRINGS[atoi(value.c_str())];
}

// Does nothing while 3gnmvariant is empty, since the netmode script is given that variant with
// each mode.
void set_network_mode(const std::string &ctrl, const std::string &sfx) {
    std::string variant = nvram_safe_get("3gnmvariant");
    if (variant.empty())
        return;
    std::string conmode = profile_get("wan_conmode", sfx);
    int mode = conmode.empty() ? 0 : atoi(conmode.c_str());
    // This mode alternates between 2 and 0 from one start to the next. The flag remembers the last
    // turn: if it was "1" it becomes "0" and mode 2 is sent, otherwise it becomes "1" and mode 0
    // is sent.
    if (mode == NETMODE_TOGGLE) {
        bool was_on = nvram_match("3gnetmodetoggle", "1");
        nvram_set("3gnetmodetoggle", was_on ? "0" : "1");
        mode = was_on ? 2 : 0;
    }
    auto netmode = [&](int m) {
        ComgtEnv env{{"COMGNMVARIANT", variant}, {"COMGTNM", std::to_string(m)}};
        comgt({"-d", ctrl, "-s", "/etc/comgt/netmode.comgt"}, ">/tmp/comgt-netmode.out");
    };
    // These two modes are reached by way of mode 4 and the cgatt script: mode 0 runs netmode 4,
    // cgatt, then netmode 0. The test follows the toggle, so a toggle that lands on 0 takes the
    // same path.
    if (mode == 6 || mode == 0) {
        netmode(4);
        comgt({"-d", ctrl, "-s", "/etc/comgt/cgatt.comgt"});
    }
    netmode(mode);
}

// Sends the settings in a fixed order: system configuration, APN, PIN, network mode. A value that
// is empty or refused skips its own step only, and the following steps still run.
void prepare_modem(const std::string &ctrl, const std::string &sfx, bool direct_ip) {
    if (nvram_match("3gnmvariant", "1")) {
        wait_seconds(SYSCONFIG_DELAY);
        bool roaming = profile_get("wan_roaming", sfx) == "1";
        // The two commands differ only in the third number, which is 1 when the profile allows
        // roaming.
        ComgtEnv env{{"COMGTATC", roaming ? "AT^SYSCONFIG=16,3,1,4" : "AT^SYSCONFIG=16,3,0,4"}};
        comgt({"-s", "-d", ctrl, "/etc/comgt/atcommand.comgt"});
    }
    std::string apn = profile_get("wan_apn", sfx);
    if (!apn.empty() && profile_get("wan_dial", sfx) != "2" && modem_text("wan_apn", apn)) {
        if (direct_ip) {
            // The APN is stored in profile 3, the number start_direct_ip() also passes for login
            // and dialling; they have to stay the same.
            ComgtEnv env{{"COMGTAPN", apn}, {"COMGTPROF", "3"}};
            comgt({"-s", "-d", ctrl, "/etc/comgt/dip-apn.comgt"});
        } else {
            ComgtEnv env{{"COMGTAPN", apn}};
            comgt({"-s", "-d", ctrl, "APN"});
        }
    }
    std::string pin = profile_get("wan_pin", sfx);
    if (!pin.empty() && sim_pin(pin)) {
        ComgtEnv env{{"COMGTPIN", pin}};
        comgt({"-s", "-d", ctrl, "PIN"});
    }
    set_network_mode(ctrl, sfx);
}

// Hangs up an old session, sets the login, selects the profile and dials, and only then asks for
// an address by DHCP.
void start_direct_ip(int mode, const std::string &ctrl, const std::string &user, const std::string &pass) {
    comgt({"-d", ctrl, "-s", "/etc/comgt/hangup-dip.comgt"});
    // The login is sent only when both parts are set and both may go to the modem. Otherwise this
    // step is left out and the dial goes on without it.
    if (!user.empty() && !pass.empty() && modem_text("ppp_username", user) && modem_text("ppp_passwd", pass)) {
        ComgtEnv env{{"COMGTPASSWORD", pass}, {"COMGTUSERNAME", user}, {"COMGTPROF", "3"}};
        // The user name "chap" doubles as a switch that picks the CHAP script.
        comgt({"-s", "-d", ctrl, user == "chap" ? "/etc/comgt/dip-auth-chap.comgt" : "/etc/comgt/dip-auth.comgt"});
    }
    {
        ComgtEnv env{{"COMGTPROF", "3"}};
        comgt({"-s", "-d", ctrl, "/etc/comgt/dip-prof.comgt"});
    }
    comgt({"-d", ctrl, "-s", "/etc/comgt/dial-dip.comgt"}, ">/tmp/comgt-dial.out");
    // Reloading the driver after the dial lets it set up the network interface afresh before the
    // DHCP client starts on it.
    rmmod("sierra_net");
    insmod("sierra_net");
    start_dhcpc(MODEM_NETIF, nullptr, nullptr);
    if (mode != 1)
        start_redial();
}

bool write_mobile_options(const std::string &data, const std::string &dial, const std::string &user,
                          const std::string &pass) {
    // The same condition decides in start_dialup() whether the secrets files are written, so the
    // options name them only when that was attempted. Change both together.
    bool secrets = !user.empty() && !pass.empty();
    ConfFile o{"3g", pppd_line};
    if (secrets)
        o.add("chap-secrets /tmp/ppp/chap-secrets").add("pap-secrets /tmp/ppp/pap-secrets");
    for (const char *line : {"defaultroute", "usepeerdns", "noipdefault", "noauth", "ipcp-max-failure 30"})
        o.add(line);
    std::string mtu = mtu_setting("wan_mtu");
    if (nvram_match("mtu_enable", "1") && !mtu.empty())
        o.add("mtu " + mtu).add("mru " + mtu);
    o.add("crtscts").add("460800");
    // pppd runs the connect command through a shell: only the fixed dial
    // string and the checked data port go in.
    o.add(vl_sprintf("connect \"COMGTDIAL='%s' /usr/sbin/comgt -s -d %s /etc/comgt/dial.comgt >/tmp/comgt.out 2>&1\"",
                     dial.c_str(), data.c_str()));
    if (!user.empty())
        o.line("user", user, "ppp_username");
    if (!pass.empty())
        o.line("password", pass, "ppp_passwd");
    // pppd takes a bare device path as the line to use, just as it takes the bare number above as
    // the speed. The file can hold the password, hence its mode 0600.
    o.add(data);
    return write_file_or_log("3g", "mobile link cannot dial", "/tmp/ppp/options.pppoe", o.text, 0600) == 0;
}

void start_dialup(int mode, const std::string &sfx, const std::string &user, const std::string &pass) {
    std::string data = nvram_safe_get("3gdata");
    // Checked before any file is written, because the port ends up inside the connect command that
    // a shell runs.
    if (!valid_modem_port(data)) {
        vl_loginfo("3g", "modem data port is no device path, not dialling");
        return;
    }
    if (!user.empty() && !pass.empty())
        for (const char *path : {"/tmp/ppp/chap-secrets", "/tmp/ppp/pap-secrets"})
            write_ppp_secrets("3g", "mobile login not written", path, user, pass);  // the dial goes on
    write_mobile_options(data, dial_string(profile_get("wan_dial", sfx)), user, pass);
    start_pppmodules();
    log_eval_va("pppd", "file", "/tmp/ppp/options.pppoe");
    // With dial on demand the rest is left to demand_dial_completion(). Otherwise redial is
    // started, except in mode 1.
    if (nvram_match("ppp_demand", "1"))
        demand_dial_completion("start_3g");
    else if (mode != 1)
        start_redial();
}

}  // namespace

// Checks the port itself, since the stop path calls it without going through start_3g().
void hangup_direct_ip() {
    std::string ctrl = nvram_safe_get("3gcontrol");
    if (valid_modem_port(ctrl))
        comgt({"-d", ctrl, "-s", "/etc/comgt/hangup-dip.comgt"});
}

// Acts on the two special values of 3gdata only; with a serial port there it does nothing.
void stop_modem_data_mode() {
    if (nvram_match("3gdata", "sierradirectip"))
        hangup_direct_ip();
    else if (nvram_match("3gdata", "mbim"))
        vl_system("/jffs/bin/stop-mbim.sh");
}

}  // namespace wan

void start_3g(int mode) {
    using namespace wan;
    // The modem needs the USB drivers, so USB support is switched on, saved and detected before
    // the control port is looked for.
    if (!nvram_match("usb_enable", "1")) {
        nvram_set("usb_enable", "1");
        nvram_async_commit();
        detect_usb_drivers();
    }
    // The earlier DHCP client, PPTP link and PPP leftovers are cleared before the modem is
    // touched, so the new link does not meet files of the old one.
    stop_dhcpc();
    stop_pptp();
    make_ppp_dir();
    link_ppp_event_scripts();
    remove_ppp_leftovers();
    // Has to run before 3gcontrol is read below.
    get3GControlDevice();
    std::string ctrl = nvram_safe_get("3gcontrol");
    std::string sfx = profile_suffix();
    // This value is a driver name and no device path; returning here avoids the log line about a
    // missing port.
    if (ctrl == "hso")
        return;
    if (!valid_modem_port(ctrl)) {
        vl_loginfo("3g", "no modem control port found");
        return;
    }
    // The marker "sierradirectip" takes the place of a data port in 3gdata. It decides both which
    // APN script is used and whether the link runs over DHCP or PPP.
    bool direct_ip = nvram_match("3gdata", "sierradirectip");
    prepare_modem(ctrl, sfx, direct_ip);
    std::string user = profile_get("ppp_username", sfx), pass = profile_get("ppp_passwd", sfx);
    if (direct_ip)
        start_direct_ip(mode, ctrl, user, pass);
    else
        start_dialup(mode, sfx, user, pass);
}
