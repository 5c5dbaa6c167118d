// OpenVPN in the lab, for the scenarios that enable it (the default boot
// starts no tunnel): certificates made by openssl, a VPN provider's server in
// the ISP's namespace for the router's client, and laptops on the road in the
// ISP's namespace for the router's server.
//
//   [isp]  provider (ispvpnd) 10.64.0.1:1194, tunnel 10.9.0.0/24, its DNS server vpndnsd on 10.9.0.1
//          road warriors (roadwarrior): tun5 for the laptop with our CA's certificate, tun6 for the rogue one
//   [router] server tun2 10.8.0.0/24 on the WAN address, port 1194; client tun1 to the provider
//
// Like the ISP's daemons, these are copies of Debian's programs under names no
// router row stops (the router's client stop ends every "openvpn").
#pragma once

#include <map>
#include <string>

#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "tests/harness/pki.h"
#include "tests/harness/sandbox.h"

namespace lab {

inline constexpr const char *PKI_DIR = "/lab/pki";
inline constexpr const char *VPN_DIR = "/lab/vpn";

// The router's server.
inline constexpr const char *VPN_SERVER_NET = "10.8.0.0";
inline constexpr const char *VPN_SERVER_PORT = "1194";

// The provider.
inline constexpr const char *PROVIDER_NET = "10.9.0.0";
inline constexpr const char *PROVIDER_TUNNEL_IP = "10.9.0.1";  // its own tunnel address, also its DNS server
inline constexpr const char *PROVIDER_PID = "/lab/run/ispvpnd.pid";
inline constexpr const char *PROVIDER_LOG = "/lab/run/ispvpnd.log";
inline constexpr const char *PROVIDER_DNS_PID = "/lab/run/vpndnsd.pid";
// A name only the provider's DNS server knows (a public address: the router's
// DNS server drops private answers).
inline constexpr const char *VPN_ONLY_NAME = "intranet.vpn.example";
inline constexpr const char *VPN_ONLY_IP = "198.18.0.99";

// What the provider pushes: its DNS server, a hostile "server" beside it
// (the router must take neither the command nor the address), and short
// keep-alive times so that a client notices a lost server within seconds.
inline std::string provider_conf() {
    return std::string("server ") + PROVIDER_NET + " 255.255.255.0\ntopology subnet\ndev tun0\nproto udp\nport 1194\n" +
           "local " + ISP_GATEWAY + "\nca " + PKI_DIR + "/ca.crt\ncert " + PKI_DIR + "/server.crt\nkey " + PKI_DIR +
           "/server.key\ndh none\ncipher AES-256-GCM\nauth SHA256\nkeepalive 1 4\n" + "push \"dhcp-option DNS " +
           PROVIDER_TUNNEL_IP + "\"\npush \"dhcp-option DNS $(touch${IFS}/tmp/owned)\"\nverb 3\n";
}

// The PKI of the lab's tunnels, made once per lab in PKI_DIR.
inline harness::Pki lab_pki(const harness::Sandbox &sb) { return harness::make_pki(sb, PKI_DIR); }

// The provider's server and, once its tunnel is up, its DNS server.
inline std::string start_vpn_provider(const harness::Sandbox &sb) {
    sb.write(std::string(VPN_DIR) + "/provider.conf", provider_conf());
    std::string err = run_script(sb, "the VPN provider",
                                 std::string("rm -f ") + PROVIDER_PID + " " + PROVIDER_LOG + "\n" +
                                     "cp -f /usr/sbin/openvpn /lab/ispvpnd\ncp -f /usr/sbin/dnsmasq /lab/vpndnsd\n" +
                                     enter(ISP_NS) + "/lab/ispvpnd --config " + VPN_DIR + "/provider.conf --daemon --log " +
                                     PROVIDER_LOG + " --writepid " + PROVIDER_PID + "\n");
    if (!err.empty()) return err;
    if (!harness::Sandbox::wait_until(
            [&] { return sb.read(PROVIDER_LOG).value_or("").find("Initialization Sequence Completed") != std::string::npos; },
            DAEMON_TIMEOUT))
        return "the VPN provider did not come up:\n" + sb.read(PROVIDER_LOG).value_or("(no log)");
    err = run_script(sb, "the VPN provider's DNS server",
                     "rm -f " + std::string(PROVIDER_DNS_PID) + "\n" + enter(ISP_NS) +
                         "/lab/vpndnsd --no-resolv --no-hosts --bind-interfaces --listen-address=" + PROVIDER_TUNNEL_IP +
                         " --host-record=" + VPN_ONLY_NAME + "," + VPN_ONLY_IP +
                         " --user=root --group=root --log-facility=/lab/run/vpndnsd.log --pid-file=" + PROVIDER_DNS_PID +
                         "\n");
    return err.empty() ? wait_for_file(sb, PROVIDER_DNS_PID, "the VPN provider's DNS server") : err;
}

inline std::string stop_vpn_provider(const harness::Sandbox &sb) {
    std::string err = stop_lab_daemon(sb, PROVIDER_DNS_PID);
    return err.empty() ? stop_lab_daemon(sb, PROVIDER_PID) : err;
}

// A laptop on the road: an OpenVPN client in the ISP's namespace on device
// dev, with the certificate `name` of the PKI, connecting to the router's
// WAN address. Its log is /lab/run/<dev>.log.
inline std::string road_warrior_log(const std::string &dev) { return "/lab/run/" + dev + ".log"; }
inline std::string road_warrior_pid(const std::string &dev) { return "/lab/run/" + dev + ".pid"; }

inline std::string start_road_warrior(const harness::Sandbox &sb, const std::string &dev, const std::string &name,
                                      const std::string &server) {
    const std::string conf = std::string(VPN_DIR) + "/" + dev + ".conf";
    sb.write(conf, "client\ndev " + dev + "\nproto udp\nremote " + server + " " + VPN_SERVER_PORT + "\nnobind\nca " +
                       PKI_DIR + "/ca.crt\ncert " + PKI_DIR + "/" + name + ".crt\nkey " + PKI_DIR + "/" + name +
                       ".key\nremote-cert-tls server\ncipher AES-256-GCM\nauth SHA256\nhand-window 5\nverb 3\n");
    return run_script(sb, "the road warrior " + name,
                      "rm -f " + road_warrior_log(dev) + "\ncp -f /usr/sbin/openvpn /lab/roadwarrior\n" + enter(ISP_NS) +
                          "/lab/roadwarrior --config " + conf + " --daemon --log " + road_warrior_log(dev) +
                          " --writepid " + road_warrior_pid(dev) + "\n");
}

inline std::string stop_road_warrior(const harness::Sandbox &sb, const std::string &dev) {
    return stop_lab_daemon(sb, road_warrior_pid(dev));
}

// The router's OpenVPN server on its WAN address: routed, 10.8.0.0/24, the
// LAN's route pushed to its clients.
inline std::map<std::string, std::string> router_vpn_server_settings(const harness::Pki &pki) {
    return {
        {"openvpn_enable", "1"},      {"openvpn_switch", "1"},        {"openvpn_onwan", "0"},
        {"openvpn_ca", pki.ca},       {"openvpn_crt", pki.server_crt}, {"openvpn_key", pki.server_key},
        {"openvpn_dh_btn", "1"},      {"openvpn_port", VPN_SERVER_PORT}, {"openvpn_proto", "udp"},
        {"openvpn_tuntap", "tun"},    {"openvpn_net", VPN_SERVER_NET}, {"openvpn_tunmask", "255.255.255.0"},
        {"openvpn_cipher", "AES-256-GCM"}, {"openvpn_auth", "SHA256"}, {"openvpn_lzo", "off"},
        {"openvpn_scramble", "off"},  {"openvpn_tlscip", "0"},        {"openvpn_redirgate", "2"},
        {"openvpn_dupcn", "0"},       {"openvpn_proxy", "0"},
    };
}

// The router's OpenVPN client to the provider: only the NAS goes through the
// tunnel (policy mode 1), with the kill switch, NAT into the tunnel.
inline std::map<std::string, std::string> router_vpn_client_settings(const harness::Pki &pki) {
    return {
        {"openvpncl_enable", "1"},     {"openvpncl_tuntap", "tun"},       {"openvpncl_proto", "udp"},
        {"openvpncl_remoteip", ISP_GATEWAY}, {"openvpncl_remoteport", "1194"}, {"openvpncl_ca", pki.ca},
        {"openvpncl_client", pki.client_crt}, {"openvpncl_key", pki.client_key}, {"openvpncl_cipher", "AES-256-GCM"},
        {"openvpncl_auth", "SHA256"},  {"openvpncl_lzo", "off"},          {"openvpncl_scramble", "off"},
        {"openvpncl_tlscip", "0"},     {"openvpncl_certtype", "1"},       {"openvpncl_nat", "1"},
        {"openvpncl_fw", "0"},         {"openvpncl_spbr", "1"},           {"openvpncl_killswitch", "1"},
        {"openvpncl_route", NAS_STATIC_IP},
    };
}

}  // namespace lab
