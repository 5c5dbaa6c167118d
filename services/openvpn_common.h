// What the OpenVPN server and client share: the launch, the kernel modules,
// the key material files, the checked values of their configuration lines
// and the configuration lines both write the same way.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/utils/conf_writer.h"

inline constexpr const char *OPENVPN_FACILITY = "openvpn";
// The real program; the server runs it through a link of another name.
inline constexpr const char *OPENVPN_PROGRAM = "/usr/sbin/openvpn";

// Loads the tunnel driver and the crypto modules the daemon may use (those
// the kernel lacks are skipped, failures ignored).
void load_openvpn_modules();

// Starts the daemon `program` with "/tmp/<dir>/openvpn.conf", through the
// hardware crypto engine when `use_crypto` is 1; logs the start.
void launch_openvpn(const char *program, const char *dir);

// One file of key material: the setting's text, written as it stands.
struct KeyFile {
    const char *setting;
    const char *file;  // name in the daemon's folder
    mode_t mode;       // private keys 0600 from creation
};
// Writes each file into dir; false when one could not be written (logged).
bool write_key_files(const char *dir, std::span<const KeyFile> files);
// Removes them again.
void remove_key_files(const char *dir, std::span<const KeyFile> files);

// --- Values of the configuration lines -------------------------------------
// Each check gives the setting's value when it is one of its kind; an empty
// setting gives nothing, a value of another kind gives nothing and a log line
// naming the setting ("openvpn_port is no valid port number, left out").
enum class OvpnKind {
    Port,     // 1-65535
    Proto,    // udp, udp4, udp6, tcp, tcp-server, tcp4-client, ...
    Name,     // cipher, digest and cipher-suite names and lists
    Number,   // a decimal number
    Ipv4,     // a dotted IPv4 address
    Netmask,  // a dotted IPv4 netmask
    Ipv6Net,  // an IPv6 network with its prefix length
    Host,     // a host name or an address
    Word,     // a word of letters, digits and "_.:+-/=@," (scramble parameters)
};
std::optional<std::string> ovpn_value(const char *setting, OvpnKind kind);

// The WAN face when it is an interface name, else "" (logged): the word the
// WAN rules of the scripts name.
std::string ovpn_wanface();

// True when the setting holds a value.
bool ovpn_is_set(const char *setting);

// True for the UDP protocols ("udp", "udp4", "udp6").
bool ovpn_proto_is_udp(std::string_view proto);

// --- Lines both configurations write ------------------------------------------
// "data-ciphers A:B:C" from the three settings <prefix>_dc1..3 (when any).
void write_data_ciphers(ConfFile &conf, const char *prefix);
// The compression line of <prefix>_lzo ("off" writes none).
void write_compression(ConfFile &conf, const char *prefix);
// "tun-mtu", then "fragment" and "mssfix" over UDP, else "mtu-disc yes".
void write_mtu_lines(ConfFile &conf, const char *prefix, std::string_view proto);
// "tls-auth"/"tls-crypt"/"tls-crypt-v2" with <dir>/ta.key by <prefix>_tls_btn,
// when <prefix>_tlsauth holds a key; key_direction is tls-auth's last word.
void write_tls_key_line(ConfFile &conf, const char *prefix, const char *dir, const char *key_direction);
// "tls-cipher" with <prefix>_tlscip unless it is "0".
void write_tls_cipher(ConfFile &conf, const char *prefix);
