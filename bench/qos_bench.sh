#!/usr/bin/env bash
# QoS build against its load: `service qos start` on a shaped WAN with 50
# service classes and 100 per-client limits (50 by MAC address, 50 by IPv4
# address), inside a sandbox, on this machine's kernel (HTB trees, marks
# steered by CLASSIFY rules, the download through an ifb device).
#
# Each start logs (VELMAR_DEBUG=6) its wall time, the processor time of the
# service process itself (the build: settings read, commands made) and that
# of the tools it ran (tc, iptables, iptables-restore). After the starts, the
# same commands are loaded by the tools alone, RUNS times each: the start's
# tc batch (/tmp/.qos_tc) by one `tc -force -batch`, and the mangle table the
# start left (iptables-save) by one `iptables-restore`. The build's own time
# is compared with that load (goal: under 10%), and the start's wall time
# with it too: the classification's delete-then-add commands run one
# iptables process each, which is where a start spends its time.
#
# iptables' legacy back end by default (FW_BACKEND=nft for the other): the
# nft back end cannot load a table this size in one go in an unprivileged
# namespace ("Message too long"). The sandbox is made in /dev/shm (TMPDIR
# overrides). The machine may be shared: the best runs are the ones to quote.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${VELMAR_BIN_DIR:-build/bin}
RUNS=${RUNS:-10}
BACKEND=${FW_BACKEND:-legacy}
VSANDBOX="$BIN/vsandbox"
[ -x "$VSANDBOX" ] || { echo "build first: $VSANDBOX missing" >&2; exit 1; }

TMP_BASE=${TMPDIR:-/dev/shm}
[ -d "$TMP_BASE" ] || TMP_BASE=/tmp
ROOT=$(mktemp -d "$TMP_BASE/qos-bench-XXXXXX")
INIT=$("$VSANDBOX" start --bin "$BIN" --owner $$ "$ROOT")
trap 'kill "$INIT" 2>/dev/null || true; rm -rf "$ROOT" 2>/dev/null || true' EXIT
inside() { "$VSANDBOX" run "$INIT" -- "$@"; }

inside sh -c 'set -e; mkdir -p /etc/alternatives
for f in iptables ip6tables; do for t in "" -restore -save; do
  ln -sf /usr/sbin/$f-'"$BACKEND"'$t /etc/alternatives/$f$t; done; done
ip link add eth1 type veth peer name wan0; ip link set eth1 up
ip link add br0 type bridge; ip link set br0 up'

args=(wk_mode=gateway wan_proto=dhcp wan_iface=eth1 wan_ifname=eth1 wan_ipaddr=10.0.0.2 wanup=1
      lan_ifname=br0 lan_ipaddr=192.168.1.1 ipv6_enable=0 sfe=0 tcp_congestion_control=cubic
      wshaper_enable=1 wshaper_dev=WAN wshaper_uplink=20000 wshaper_downlink=100000 qos_type=0
      svqos_aqd=sfq "svqos_pkts=ICMP | ACK | SYN |")
levels=(10 20 30 40 100) protos=(tcp udp both)
svcs="" macs="" ips=""
for i in $(seq 0 49); do
  svcs+="svc$i ${protos[i % 3]} $((2000 + i * 10)):$((2000 + i * 10 + 4)) ${levels[i % 5]} |"
  macs+="02:00:00:00:$(printf %02x $((i / 256))):$(printf %02x $((i % 256))) $((500 + i)) $((2000 + i)) host$i 0 0 |"
  ips+="192.168.2.$((10 + i)) $((500 + i)) $((2000 + i)) 0 0 |"
done
args+=("svqos_svcs=$svcs" "svqos_macs=$macs" "svqos_ips=$ips")
inside nvram set "${args[@]}" >/dev/null

ms_of() {  # runs the command inside RUNS times; prints the best and mean wall time in ms
  inside sh -c 'runs=$1; shift; for r in $(seq "$runs"); do
      a=$(date +%s%N); "$@" >/dev/null 2>&1; b=$(date +%s%N); echo $(( (b - a) / 1000 )); done' sh "$RUNS" "$@" |
    awk '{ s += $1; if (NR == 1 || $1 < b) b = $1 } END { printf "%.1f %.1f\n", b / 1000, s / NR / 1000 }'
}

inside service qos start >/dev/null 2>&1
for r in $(seq 1 "$RUNS"); do
  inside env VELMAR_DEBUG=6 VELMAR_LOG_FILE=/tmp/bench.log service qos start >/dev/null 2>&1
done
inside sh -c 'iptables-save -t mangle > /tmp/mangle.rules'
tc_lines=$(inside sh -c 'wc -l < /tmp/.qos_tc')
rules=$(inside sh -c 'grep -c "^-A" /tmp/mangle.rules')
read -r tc_best tc_mean < <(ms_of tc -force -batch /tmp/.qos_tc)
read -r ipt_best ipt_mean < <(ms_of sh -c 'iptables-restore < /tmp/mangle.rules')

echo "50 service classes, 50 MAC and 50 address limits; iptables-$BACKEND; $RUNS starts"
inside sh -c 'grep "tc refused" /tmp/bench.log | sort | uniq -c | head -5' 
echo "commands: $tc_lines tc commands, $rules mangle rules"
# "qos build: wall W ms, own cpu C ms, user U ms, tools cpu T ms, N tc commands refused"
inside sh -c 'grep "qos build:" /tmp/bench.log' | tr -d ',' | awk -v tcb="$tc_best" -v iptb="$ipt_best" \
    -v tcm="$tc_mean" -v iptm="$ipt_mean" '
  function keep(name, v) { sum[name] += v; if (n == 1 || v < best[name]) best[name] = v }
  { for (i = 1; i <= NF; i++) {
      if ($i == "wall") w = $(i + 1)
      if ($i == "own") o = $(i + 2)
      if ($i == "user") u = $(i + 1)
      if ($i == "tools") t = $(i + 2)
      if ($i == "refused") refused += $(i - 3) }
    n++; keep("w", w); keep("o", o); keep("u", u); keep("t", t) }
  END {
    if (n == 0) { print "no start logged its timing" > "/dev/stderr"; exit 1 }
    if (refused) printf "warning: %d tc commands refused over the starts\n", refused
    load = tcb + iptb
    printf "service qos start:       wall best %8.1f ms, mean %8.1f ms\n", best["w"], sum["w"] / n
    printf "  the build itself (cpu): best %8.1f ms, mean %8.1f ms\n", best["o"], sum["o"] / n
    printf "    of it in user space:  best %8.1f ms, mean %8.1f ms (the rest: starting the tools)\n", best["u"], sum["u"] / n
    printf "  tools it ran (cpu):     best %8.1f ms, mean %8.1f ms\n", best["t"], sum["t"] / n
    printf "tc -batch alone:         wall best %8.1f ms, mean %8.1f ms\n", tcb, tcm
    printf "iptables-restore alone:  wall best %8.1f ms, mean %8.1f ms\n", iptb, iptm
    printf "build / load (best): %.1f%% (goal: under 10%%), user space alone %.1f%%; start / load (best): %.1fx\n", 100 * best["o"] / load, 100 * best["u"] / load, best["w"] / load }'
