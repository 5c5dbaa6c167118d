// Debian's FreeRADIUS tree where the router's image has its own: the image
// ships the stock configuration in /etc/freeradius and the daemon as
// radiusd; Debian keeps the tree in /etc/freeradius/3.0 and calls the daemon
// freeradius. install_freeradius_tree copies the host's tree into the
// private root's /etc/freeradius (owned by the sandbox's root) and makes the
// few changes that give it the stock layout (FREERADIUS_LAYOUT below), then
// links /bin/radiusd to Debian's daemon, so the kernel's process name is
// radiusd as on the router.
#pragma once

#include <string>

#include "tests/harness/sandbox.h"

namespace harness {

inline constexpr const char *HOST_FREERADIUS_TREE = "/etc/freeradius/3.0";

// The changes to Debian's tree, each a command run inside with its reason.
struct TreeChange {
    const char *command;
    const char *reason;
};
inline constexpr TreeChange FREERADIUS_LAYOUT[] = {
    {"sed -i -e 's/^\\([[:space:]]*\\)\\(user\\|group\\) = freerad$/\\1#\\2 = freerad/' "
     "/etc/freeradius/radiusd.conf",
     "the router has no freerad account: radiusd runs as root, as the image's configuration has it"},
    {"sed -i -e 's|^\\([[:space:]]*private_key_file = \\).*snakeoil.key$|\\1${certdir}/server.pem|' "
     "-e 's|^\\([[:space:]]*certificate_file = \\).*snakeoil.pem$|\\1${certdir}/server.pem|' "
     "-e 's|^\\([[:space:]]*ca_file = \\)/etc/ssl/certs/ca-certificates.crt$|\\1${cadir}/ca.pem|' "
     "/etc/freeradius/mods-available/eap",
     "Debian points the EAP module at its system snake-oil certificate; the stock module uses the "
     "tree's own certificates, which gen_radius_cert makes"},
    {"chmod 0755 /etc/freeradius/certs/bootstrap",
     "the stock bootstrap script is executable; Debian installs it as data"},
    {"ln -sfn /usr/sbin/freeradius /bin/radiusd", "the image's daemon is radiusd"},
};

// "" when the tree is in place, else what went wrong (a host without
// Debian's freeradius package fails here, loudly).
std::string install_freeradius_tree(const Sandbox &sb);

}  // namespace harness
