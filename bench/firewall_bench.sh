#!/usr/bin/env bash
# Firewall build against its load: a rule set of 1,000 port forwards, 200
# range forwards and all 20 access-restriction groups, built by
# `service firewall start` inside a sandbox; then the whole start against
# the loader alone, for that set and for a router's own small one.
#
# Each start logs (VELMAR_DEBUG=5) the time of its build alone (settings
# read, rule file written), the time iptables-restore took to load that file
# in the same start, and the loader's exit status. Over RUNS starts this
# prints the build, the load and their ratio (per start, and of the best
# runs), and the peak memory (GNU time's maximum resident set) of a start with
# and without the loader. A start whose file the loader rejected fails the
# benchmark: its load time would not be the time of a load.
#
# The back end is iptables' legacy one by default: the nft back end cannot
# load a file this size in an unprivileged namespace (its netlink batch
# outgrows the socket buffer, which only a privileged process may raise, and
# the load ends in "Message too long"). FW_BACKEND=nft selects it anyway.
#
# The sandbox is made in /dev/shm (TMPDIR overrides): the router's /tmp is in
# memory, and on a disk the renames of the rule file cost more than its build.
# Whole start against the loader: each run times `service firewall start` as
# a caller sees it (process start to exit: probes, IPv6 set, scripts, the
# services restarted after it, everything), then `iptables-restore` alone on
# the rule file that start wrote, in the same sandbox right after it. The
# goal is a start of at most 1.5 times the loader. Two sets: the big one
# above (legacy back end), and a router as the lab runs it (factory-reset
# firewall settings, one port forward, the IPv6 set applied because
# `ipv6_enable` is not set, the system's default nft back end).
#
# The machine may be shared: the best runs are the figures to quote.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${VELMAR_BIN_DIR:-build/bin}
RUNS=${RUNS:-30}
BACKEND=${FW_BACKEND:-legacy}
VSANDBOX="$BIN/vsandbox"
[ -x "$VSANDBOX" ] || { echo "build first: $VSANDBOX missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "install the package 'time' (scripts/packages.sh)" >&2; exit 1; }

# The router's /tmp is in memory: so is the sandbox's (rule file, settings).
TMP_BASE=${TMPDIR:-/dev/shm}
[ -d "$TMP_BASE" ] || TMP_BASE=/tmp
ROOT=$(mktemp -d "$TMP_BASE/fw-bench-XXXXXX")
INIT=$("$VSANDBOX" start --bin "$BIN" --owner $$ "$ROOT")
trap 'kill "$INIT" 2>/dev/null || true; rm -rf "$ROOT" 2>/dev/null || true' EXIT
inside() { "$VSANDBOX" run "$INIT" -- "$@"; }

inside sh -c 'mkdir -p /etc/alternatives
for f in iptables ip6tables; do for t in "" -restore -save; do
  ln -sf /usr/sbin/$f-'"$BACKEND"'$t /etc/alternatives/$f$t; done; done
for c in wrtbwmon ifconfig vconfig; do printf "#!/bin/sh\nexit 0\n" > /sbin/$c; chmod 755 /sbin/$c; done
ip link add br0 type bridge; ip link add eth1 type bridge'

# The settings, in one nvram call.
args=(wk_mode=gateway wan_proto=dhcp wan_iface=eth1 wan_ifname=eth1 wan_ipaddr=10.0.0.2
      wan_netmask=255.255.255.0 lan_ifname=br0 lan_ipaddr=192.168.1.1 lan_netmask=255.255.255.0
      ipv6_enable=0 filter=on log_enable=0 sshd_port=22 http_wanport=8080 sfe=0 upnp_enable=0)
forwards="" range=""
for i in $(seq 0 999); do
  forwards+="fw$i>on>tcp>$((10000 + i))>192.168.$((1 + i / 250 % 2)).$((2 + i % 250))>$((20000 + i)) "
done
for i in $(seq 0 199); do
  range+="r$i>on>both>$((30000 + i * 10))>$((30000 + i * 10 + 9))>192.168.1.$((2 + i % 250)) "
done
args+=("forward_spec=$forwards" "forward_port=$range")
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

# One start first: it creates the chains that the measured loads replace.
inside service firewall start >/dev/null 2>&1
for r in $(seq 1 "$RUNS"); do
  inside env VELMAR_DEBUG=5 VELMAR_LOG_FILE=/tmp/bench.log service firewall start >/dev/null 2>&1
done

echo "rule set: 1000 port forwards, 200 range forwards, 20 restriction groups; iptables-$BACKEND; $RUNS starts"
# "rule file: N bytes, built in W ms (cpu C ms), loaded in W ms (cpu C ms)
#  with status S, extensions X probed in W ms (cpu C ms)"
inside sh -c 'grep "rule file:" /tmp/bench.log' | tr -d '(),' | awk '
  function keep(name, v) { sum[name] += v; if (n == 1 || v < best[name]) best[name] = v }
  { for (i = 1; i <= NF; i++) {
      if ($i == "bytes") size = $(i - 1)
      if ($i == "built") { bw = $(i + 2); bc = $(i + 5) }
      if ($i == "loaded") { lw = $(i + 2); lc = $(i + 5) }
      if ($i == "status") status = $(i + 1)
      if ($i == "probed") { pw = $(i + 2); pc = $(i + 5) } }
    if (status != 0) rejected++
    n++
    keep("bw", bw); keep("bc", bc); keep("lw", lw); keep("lc", lc); keep("pw", pw); keep("pc", pc)
    ratio[n] = 100 * bw / lw; keep("ratio", ratio[n]) }
  END {
    if (n == 0) { print "no start logged its timing" > "/dev/stderr"; exit 1 }
    if (rejected) { printf "the loader rejected the file in %d of %d starts: no load time to compare with\n", rejected, n > "/dev/stderr"; exit 1 }
    for (i = 2; i <= n; i++)  # insertion sort, for the median
      for (j = i; j > 1 && ratio[j - 1] > ratio[j]; j--) { t = ratio[j]; ratio[j] = ratio[j - 1]; ratio[j - 1] = t }
    printf "rule file: %d bytes\n", size
    printf "build alone:             wall best %6.3f ms, mean %6.3f ms; cpu best %6.3f ms, mean %6.3f ms\n", best["bw"], sum["bw"] / n, best["bc"], sum["bc"] / n
    printf "load (iptables-restore): wall best %6.3f ms, mean %6.3f ms; cpu best %6.3f ms, mean %6.3f ms\n", best["lw"], sum["lw"] / n, best["lc"], sum["lc"] / n
    printf "build / load (wall, same start): best %.1f%%, median %.1f%%; best build / best load %.1f%% (goal: under 5%%)\n", best["ratio"], ratio[int((n + 1) / 2)], 100 * best["bw"] / best["lw"]
    printf "extension probes before the build: wall best %6.3f ms, mean %6.3f ms\n", best["pw"], sum["pw"] / n }'

# Whole start, then the loader alone on its file, RUNS times (bash inside
# the sandbox reads the clock: no process of its own in the timed span).
whole_start() {
  inside bash -c 'for r in $(seq '"$RUNS"'); do
      s=$EPOCHREALTIME; service firewall start >/dev/null 2>&1; m=$EPOCHREALTIME
      iptables-restore /tmp/.ipt || echo rejected; e=$EPOCHREALTIME
      echo "$s $m $e"; done' | awk -v label="$1" '
    /rejected/ { print "the loader rejected the file: no load time to compare with" > "/dev/stderr"; exit 1 }
    { n++; st[n] = ($2 - $1) * 1000; ld[n] = ($3 - $2) * 1000; q[n] = st[n] / ld[n] }
    function sort(a,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
    END {
      sort(st); sort(ld); sort(q); m = int((n + 1) / 2)
      printf "%s: whole start best %7.1f ms, median %7.1f ms; iptables-restore alone best %7.1f ms, median %7.1f ms\n", label, st[1], st[m], ld[1], ld[m]
      printf "%s: start / loader, same run: best %.2fx, median %.2fx; best / best %.2fx (goal: at most 1.50x)\n", label, q[1], q[m], st[1] / ld[1] }'
}
whole_start "1000 forwards, iptables-$BACKEND"

peak() { inside /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }
echo "peak memory of 'service firewall start' with the loader: $(peak service firewall start) KiB (goal: under 8192)"
inside sh -c 'for c in iptables-restore ip6tables iptables; do printf "#!/bin/sh\nexit 0\n" > /sbin/$c; chmod 755 /sbin/$c; done'
echo "peak memory of 'service firewall start' alone (loader stubbed): $(peak service firewall start) KiB"

# A router as the lab runs it: the big lists gone, one forward, IPv6 on by
# the factory default (no `ipv6_enable`); with the nft back end (the lab's)
# and the legacy one.
inside rm /sbin/iptables-restore /sbin/ip6tables /sbin/iptables
router=(forward_spec=nas-web\>on\>tcp\>8080\>192.168.1.20\>80 forward_port=)
for n in $(seq 1 20); do
  router+=("filter_rule$n=" "filter_ip_grp$n=" "filter_mac_grp$n=" "filter_dport_grp$n=" "filter_port_grp$n="
           "filter_web_host$n=" "filter_tod$n=")
done
inside nvram set "${router[@]}" >/dev/null
inside nvram unset ipv6_enable
for backend in nft legacy; do
  inside sh -c 'for f in iptables ip6tables; do for t in "" -restore -save; do
    ln -sf /usr/sbin/$f-'"$backend"'$t /etc/alternatives/$f$t; done; done'
  inside service firewall start >/dev/null 2>&1
  whole_start "router, iptables-$backend"
done
