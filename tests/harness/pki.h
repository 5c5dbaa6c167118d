// Certificates and keys for the tests of TLS daemons (OpenVPN), made by
// openssl inside a sandbox: a CA with a server and a client certificate, and a second CA
// whose client the server must refuse. EC keys (P-256), so they are made in
// a moment; the server certificate carries the server usage (clients check
// it with remote-cert-tls), the client ones the client usage.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/sandbox.h"

namespace harness {

struct Pki {
    std::string ca, server_crt, server_key, client_crt, client_key;
    std::string other_ca, rogue_crt, rogue_key;  // signed by the other CA
};

// (The host's openssl.cnf is outside the sandbox: a minimal one of its own.)
inline constexpr const char *PKI_SCRIPT = R"(set -e
mkdir -p "$1" && cd "$1"
printf '[req]\ndistinguished_name = dn\n[dn]\n' >openssl.cnf
export OPENSSL_CONF="$1/openssl.cnf"
ca() {
	openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.crt" \
		-days 30 -subj "/CN=$1" -addext basicConstraints=critical,CA:TRUE \
		-addext keyUsage=critical,keyCertSign,cRLSign
}
leaf() {
	openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.csr" \
		-subj "/CN=$1"
	printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyAgreement\nextendedKeyUsage=%s\n' "$3" >"$1.ext"
	openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial -out "$1.crt" -days 30 \
		-extfile "$1.ext"
}
ca ca
ca otherca
leaf server ca serverAuth
leaf client ca clientAuth
leaf rogue otherca clientAuth
)";

// Makes the PKI in dir inside the sandbox (the files stay there) and returns
// the texts.
inline Pki make_pki(const Sandbox &sb, const std::string &dir = "/root/pki") {
    RunResult r = sb.run({"/bin/sh", "-c", PKI_SCRIPT, "pki", dir});
    EXPECT_EQ(r.status, 0) << "openssl: " << r.err;
    auto text = [&](const char *file) { return sb.read(dir + "/" + file).value_or(""); };
    return {text("ca.crt"),      text("server.crt"), text("server.key"), text("client.crt"),
            text("client.key"), text("otherca.crt"), text("rogue.crt"),  text("rogue.key")};
}

}  // namespace harness
