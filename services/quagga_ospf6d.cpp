// The OSPFv3 daemon's file: the LAN and WAN interfaces, the WDS links of the
// access-point radios with their costs, the router section and its passive
// links.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"
#include "services/quagga_conf.h"

namespace {

using quagga::whole_number;

// Links are numbered from 1 up to and including this value, in both loops of this builder.
constexpr int WDS_LINKS = 10;

// One WDS link of an access-point radio: its description as a comment (cut
// at a line break), its interface and a positive cost.
void wds_link(ConfFile &conf, int radio, int link) {
    // Radio 0 and link 1 read "wlan0_wds1_if". The name is checked before the first line is added,
    // so a refused link leaves no half-written section behind.
    std::string ifname = nvram_nget("wlan%d_wds%d_if", radio, link);
    if (!valid_ifname(ifname)) {
        vl_loginfo(QUAGGA_FACILITY, "wlan%d_wds%d_if is not an interface name, link left out", radio, link);
        return;
    }
    conf.add("!");
    conf.line("! WDS:", nvram_nget("wlan%d_wds%d_desc", radio, link), "WDS description");
    conf.add("interface " + ifname);
    std::optional<long> cost = whole_number(nvram_nget("wlan%d_wds%d_ospf", radio, link));
    // Zero, a negative number or text that is no whole number writes no cost line, but the
    // interface stays named.
    if (cost && *cost > 0) conf.add(" ip ospf cost " + std::to_string(*cost));
}

// Radios count from 0, links from 1. The bridge test does not look at the radio's mode, while WDS
// links are taken only from a radio in "ap" mode and only when their own enable setting is "1".
void radio_interfaces(ConfFile &conf) {
    for (int radio = 0; radio < getdevicecount(); ++radio) {
        if (nvram_nmatch("1", "wlan%d_br1_enable", radio)) conf.add("!").add("! 'Subnet' WDS bridge").add("interface br1");
        if (nvram_nmatch("ap", "wlan%d_mode", radio))
            for (int link = 1; link <= WDS_LINKS; ++link)
                if (nvram_nmatch("1", "wlan%d_wds%d_enable", radio, link)) wds_link(conf, radio, link);
        conf.add("!");
    }
}

}  // namespace

std::optional<std::string> ospf6d_conf_text(const std::string &wanface_in) {
    ConfFile conf{QUAGGA_FACILITY, quagga_line};
    if (nvram_matchi("ospf6d_copt", 1)) {
        fwritenvram("ospf6d_conf", conf.text);
        return conf.text;
    }
    // A missing or refused name comes back as "", and the interface line is then skipped; the rest
    // of the file is still built.
    const std::string lan = quagga::ifname_setting("lan_ifname"), wanface = quagga::checked_wanface(wanface_in);
    conf.add("!").add("!").add("!").add("!");
    if (!lan.empty()) conf.add("interface " + lan).add("!");
    if (!wanface.empty()) conf.add("interface " + wanface);
    radio_interfaces(conf);
    // The interface sections must all be written by now: the redistribute lines and the
    // passive-interface lines from the loop below belong to this router section, and an
    // "interface" line between them would end it.
    conf.add("router ospf6").add(" redistribute kernel").add(" redistribute connected").add(" redistribute static");
    for (int link = 1; link <= WDS_LINKS; ++link) {
        std::optional<long> cost = whole_number(nvram_nget("wl_wds%d_ospf", link));
        // Here the sign is the switch: "-1" makes the link passive, while "0", "10" and an empty
        // setting pass on without a word. The interface name is read only after this test, so
        // links that are not passive log nothing about it.
        if (!cost || *cost >= 0) continue;
        std::string ifname = nvram_nget("wl_wds%d_if", link);
        if (valid_ifname(ifname))
            conf.add(" passive-interface " + ifname);
        else
            vl_loginfo(QUAGGA_FACILITY, "wl_wds%d_if is not an interface name, left out", link);
    }
    if (nvram_matchi("zebra_log", 1)) conf.add("!").add("log file /var/log/ospf6.log");
    conf.add("!").add("line vty").add("!");
    return conf.text;
}
