#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the lab need.
# As root it runs apt-get; otherwise it prints the apt-get line and fails.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  liblmdb-dev libcrypt-dev libnl-3-dev libnl-genl-3-dev
  # sandbox and the programs the services run
  busybox util-linux iproute2 iptables procps
  dnsmasq dropbear-bin jq inadyn cron time udhcpc ppp xl2tpd
  # storage hotplug: disktype reads the discs; the tests make disc images
  disktype dosfstools fdisk e2fsprogs
  # the access point daemon, whose own parser judges the generated files
  hostapd
  # the station daemon, whose parser judges the station files; openssl makes
  # the 802.1X exchange's certificates
  wpasupplicant openssl
  # IPv6 and the relays: router advertisements, the DHCPv6 client and server,
  # the multicast proxy (oracles of the generated files, and the lab's ISP)
  radvd wide-dhcpv6-client wide-dhcpv6-server igmpproxy
  # the lab's shaping measurements: transfers, and offloads off on its links
  iperf3 ethtool
  # the PPTP, PPPoE and RADIUS servers (radtest is in freeradius-utils; the
  # RADIUS tree's certificate bootstrap runs make and openssl)
  pptpd pppoe freeradius freeradius-utils make openssl
  # the VPN daemon (its tests' certificates are made with openssl, above)
  openvpn
  # the routing suite: its parser (vtysh -C) judges the generated routing files
  frr
  # the SNMP agent, served to the net-snmp query tool in the tests
  snmpd snmp
  # the SMB file server (testparm judges the generated smb.conf) and its client
  samba smbclient
  # the FTP server (its own "-t" judges the generated file) and the client
  # the tests log in with
  proftpd-core curl
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
