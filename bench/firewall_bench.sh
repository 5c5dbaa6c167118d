#!/usr/bin/env bash
# Firewall build against its load: a rule set of 1,000 port forwards, 200
# range forwards and all 20 access-restriction groups, built by
# `service firewall start` inside a sandbox (the nft back end of iptables).
#
# Prints, over several starts, the time of the build alone (settings read,
# rule file written) beside the time iptables-restore needs to load that file
# in the same run (both from the start's own debug line), and the peak memory
# (GNU time's maximum resident set) of a start with and without the loader.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${VELMAR_BIN_DIR:-build/bin}
RUNS=${RUNS:-20}
VSANDBOX="$BIN/vsandbox"
[ -x "$VSANDBOX" ] || { echo "build first: $VSANDBOX missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "install the package 'time' (scripts/packages.sh)" >&2; exit 1; }

ROOT=$(mktemp -d "${TMPDIR:-/tmp}/fw-bench-XXXXXX")
INIT=$("$VSANDBOX" start --bin "$BIN" --owner $$ "$ROOT")
trap 'kill "$INIT" 2>/dev/null || true; rm -rf "$ROOT" 2>/dev/null || true' EXIT
inside() { "$VSANDBOX" run "$INIT" -- "$@"; }

inside sh -c 'mkdir -p /etc/alternatives
for f in iptables ip6tables; do for t in "" -restore -save; do
  ln -sf /usr/sbin/$f-nft$t /etc/alternatives/$f$t; done; done
for c in wrtbwmon ifconfig vconfig; do printf "#!/bin/sh\nexit 0\n" > /sbin/$c; chmod 755 /sbin/$c; done
ip link add br0 type bridge; ip link add eth1 type bridge'

# The settings, in one nvram call.
args=(wk_mode=gateway wan_proto=dhcp wan_iface=eth1 wan_ifname=eth1 wan_ipaddr=10.0.0.2
      wan_netmask=255.255.255.0 lan_ifname=br0 lan_ipaddr=192.168.1.1 lan_netmask=255.255.255.0
      ipv6_enable=0 filter=on log_enable=0 sshd_port=22 http_wanport=8080 sfe=0 upnp_enable=0)
spec="" range=""
for i in $(seq 0 999); do
  spec+="fw$i>on>tcp>$((10000 + i))>192.168.$((1 + i / 250 % 2)).$((2 + i % 250))>$((20000 + i)) "
done
for i in $(seq 0 199); do
  range+="r$i>on>both>$((30000 + i * 10))>$((30000 + i * 10 + 9))>192.168.1.$((2 + i % 250)) "
done
args+=("forward_spec=$spec" "forward_port=$range")
for n in $(seq 1 20); do
  args+=("filter_rule$n=\$STAT:$((1 + n % 2))\$NAME:group$n\$\$"
         "filter_ip_grp$n=$((n * 10))-$((n * 10 + 7)) $((n + 200))"
         "filter_mac_grp$n=00:11:22:33:44:$(printf %02x "$n")"
         "filter_dport_grp$n=tcp>$((6000 + n))>$((6100 + n)) udp>$((7000 + n))>$((7000 + n))"
         "filter_port_grp$n=ftp<&nbsp;>ssh<&nbsp;>dns<&nbsp;>"
         "filter_web_host$n=site$n.example<&nbsp;>ads$n.example<&nbsp;>"
         "filter_tod$n=0:0 23:59 0-6")
done
inside nvram set "${args[@]}" >/dev/null

echo "rule set: 1000 port forwards, 200 range forwards, 20 restriction groups ($RUNS starts)"
build_total=0 load_total=0
for r in $(seq 1 "$RUNS"); do
  inside env VELMAR_DEBUG=5 VELMAR_LOG_FILE=/tmp/bench.log service firewall start >/dev/null 2>&1
done
# "rule file: N bytes, built in W ms (cpu C ms), loaded in W ms (cpu C ms), ..."
inside sh -c 'grep "rule file:" /tmp/bench.log' | tr -d '(),' | awk '
  { for (i = 1; i <= NF; i++) {
      if ($i == "bytes") size = $(i - 1)
      if ($i == "built") { bw = $(i + 2); bc = $(i + 5) }
      if ($i == "loaded") { lw = $(i + 2); lc = $(i + 5) } }
    n++; sbw += bw; sbc += bc; slw += lw; slc += lc
    if (n == 1 || bw < mbw) mbw = bw; if (n == 1 || lw < mlw) mlw = lw
    if (n == 1 || bc < mbc) mbc = bc; if (n == 1 || lc < mlc) mlc = lc }
  END {
    printf "rule file: %d bytes\n", size
    printf "build alone:             wall mean %6.2f ms (best %6.2f), cpu mean %6.2f ms (best %6.2f)\n", sbw / n, mbw, sbc / n, mbc
    printf "load (iptables-restore): wall mean %6.2f ms (best %6.2f), cpu mean %6.2f ms (best %6.2f)\n", slw / n, mlw, slc / n, mlc
    printf "build / load: %.1f%% of the wall time (best runs %.1f%%), %.1f%% of the processor time (best runs %.1f%%)\n",
           100 * sbw / slw, 100 * mbw / mlw, 100 * sbc / slc, 100 * mbc / mlc }'

peak() { inside /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }
echo "peak memory of 'service firewall start' with the loader: $(peak service firewall start) KiB"
inside sh -c 'for c in iptables-restore ip6tables iptables; do printf "#!/bin/sh\nexit 0\n" > /sbin/$c; chmod 755 /sbin/$c; done'
echo "peak memory of 'service firewall start' alone (loader stubbed): $(peak service firewall start) KiB"
