// The WPA-Enterprise network blocks: one per EAP method the key-management
// list names, with the method's identity, secrets and certificate files.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/strings.h"
#include "wireless/access_point.h"
#include "wireless/station.h"
#include "wireless/supplicant_lines.h"

namespace {

// One EAP method: its akm word, wpa_supplicant's name for it, the prefix of
// its settings ("<if>_<prefix>user", ...), and the lines of its block.
struct EapMethod {
    const char *word;
    const char *eap;
    const char *prefix;
    void (*body)(ConfFile &f, const char *ifname, const char *prefix);
};

std::string method_setting(const char *ifname, const char *prefix, const char *name) {
    return nvram_nget("%s_%s%s", ifname, prefix, name);
}

// A string field from the method's setting "<if>_<prefix><name>"; always:
// also when that is empty.
void string_line(ConfFile &f, const char *ifname, const char *prefix, const char *name, const char *field,
                 bool always) {
    const std::string v = method_setting(ifname, prefix, name);
    if (always || !v.empty()) f.line(field, v, name);
}

void identity_line(ConfFile &f, const char *ifname, const char *prefix) {
    string_line(f, ifname, prefix, "user", "\tidentity", true);
}

void password_line(ConfFile &f, const char *ifname, const char *prefix) {
    string_line(f, ifname, prefix, "passwd", "\tpassword", true);
}

// A certificate or key from the setting "<if>_<prefix><name>" into the file
// "/tmp/<if>/<file>" (a folder only root may enter), and the line naming it.
void file_line(ConfFile &f, const char *ifname, const char *prefix, const char *name, const char *field,
               const char *file) {
    const std::string dir = vl_sprintf("/tmp/%s", ifname);
    mkdir_p(dir.c_str(), 0700);
    set_file_mode(dir.c_str(), 0700);
    const std::string path = dir + "/" + file;
    nvram2file(vl_sprintf("%s_%s%s", ifname, prefix, name).c_str(), path.c_str());
    f.add(std::string("\t") + field + "=\"" + path + "\"");
}

// The authority's certificate, for the methods where it is optional.
void ca_line_when_set(ConfFile &f, const char *ifname, const char *prefix) {
    if (!method_setting(ifname, prefix, "ca").empty()) file_line(f, ifname, prefix, "ca", "ca_cert", "ca.pem");
}

void tls_body(ConfFile &f, const char *ifname, const char *prefix) {
    identity_line(f, ifname, prefix);
    file_line(f, ifname, prefix, "ca", "ca_cert", "ca.pem");
    file_line(f, ifname, prefix, "pem", "client_cert", "user.pem");
    file_line(f, ifname, prefix, "prv", "private_key", "user.prv");
    string_line(f, ifname, prefix, "passwd", "\tprivate_key_passwd", true);
    f.add("\teapol_flags=3");
}

void peap_body(ConfFile &f, const char *ifname, const char *prefix) {
    identity_line(f, ifname, prefix);
    password_line(f, ifname, prefix);
    ca_line_when_set(f, ifname, prefix);
    const std::string phase1 = method_setting(ifname, prefix, "phase1");
    f.line("\tphase1", phase1.empty() ? "peapver=0" : phase1, "phase1");
}

void ttls_body(ConfFile &f, const char *ifname, const char *prefix) {
    identity_line(f, ifname, prefix);
    password_line(f, ifname, prefix);
    ca_line_when_set(f, ifname, prefix);
}

void leap_body(ConfFile &f, const char *ifname, const char *prefix) {
    f.add("\tauth_alg=LEAP").add("\tproto=WPA RSN");
    identity_line(f, ifname, prefix);
    password_line(f, ifname, prefix);
}

// In the order of the blocks.
constexpr EapMethod EAP_METHODS[] = {
    {"tls", "TLS", "tls8021x", tls_body},
    {"peap", "PEAP", "peap8021x", peap_body},
    {"ttls", "TTLS", "ttls8021x", ttls_body},
    {"leap", "LEAP", "leap8021x", leap_body},
};

void eap_block(ConfFile &f, const char *ifname, const char *ssid, int sgi, const EapMethod &m) {
    f.add("network={");
    if (sgi == 1) supplicant_sgi_line(f, ifname);
    supplicant_ssid_line(f, ifname, ssid);
    supplicant_bssid_line(f, ifname);
    f.add("\tscan_ssid=1");
    write_eap_keymgmt(f, ifname);
    f.add(std::string("\teap=") + m.eap);
    m.body(f, ifname, m.prefix);
    string_line(f, ifname, m.prefix, "phase2", "\tphase2", false);
    string_line(f, ifname, m.prefix, "anon", "\tanonymous_identity", false);
    const std::string addopt = method_setting(ifname, m.prefix, "addopt");
    if (!addopt.empty()) f.add("\t" + addopt);  // the user's own lines, as given
    f.add("}");
}

}  // namespace

void write_eap_networks(ConfFile &f, const char *ifname, const char *ssid, int sgi) {
    for (const EapMethod &m : EAP_METHODS)
        if (supplicant_akm_has(ifname, m.word)) eap_block(f, ifname, ssid, sgi, m);
}

void write_eap_keymgmt(ConfFile &f, const char *ifname) {
    const bool wpa = supplicant_akm_has(ifname, "wpa") || supplicant_akm_has(ifname, "wpa2");
    const bool dot1x = supplicant_akm_has(ifname, "802.1x");
    std::string pairwise, group;
    build_cipher_lists(ifname, pairwise, &group, false);
    if (!pairwise.empty() && wpa) f.add("\tpairwise=" + pairwise).add("\tgroup=" + group);
    std::string line = "\tkey_mgmt=";
    if (wpa) line += "WPA-EAP ";
    if (dot1x) line += "IEEE8021X ";
    // wpa_supplicant refuses an empty list: an EAP method alone means WPA-EAP.
    if (!wpa && !dot1x) line += "WPA-EAP ";
    f.add(line);
}
