// The OpenSSL request configurations of the RADIUS server's certificates.
//
// gen_cert fills one configuration (FreeRADIUS's certs/server.cnf or
// certs/ca.cnf) from the settings before the tree's bootstrap makes the
// certificates: the key passphrase (input_password, output_password of
// [req]), the validity `radius_expiration` (default_days of [CA_default],
// default 365), and the subject of the certificate (the section [req]'s
// distinguished_name names): countryName `radius_country` ("DE"),
// stateOrProvinceName `radius_state` ("Saxony"), localityName
// `radius_locality` ("none"), organizationName `radius_organisation`
// ("Velmar"), emailAddress `radius_email` ("radius@velmar.invalid") and the
// common name given. A value that does not fit its field is left out (the
// template's line stays) with a log line.
#pragma once

enum CertKind {
    CERT_SERVER = 1,  // subject section "server" unless [req] names another
    CERT_CA = 2,      // "certificate_authority" unless [req] names another
};

// A passphrase that every step of the certificate making reads back as it
// is: 4 to 64 printable ASCII characters without blanks and without
// # $ \ " ' ` = (the OpenSSL configuration, the bootstrap's make file and
// shell, and FreeRADIUS's configuration would each read those otherwise).
bool valid_cert_passphrase(const char *passphrase);

// Rewrites the configuration at path (mode 0600: it holds the passphrase).
// 0 on success; -1 when the passphrase is not valid_cert_passphrase or the
// file cannot be read or written (logged; the file is left as it was).
int gen_cert(const char *path, int kind, const char *common, const char *passphrase);
