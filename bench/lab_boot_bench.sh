#!/usr/bin/env bash
# Boot report of the lab router (not a test): brings the lab up RUNS times
# (default 5) and prints, per run, the wall time of the whole `vlab up`
# (namespaces, modem, ISP, boot, clients' leases; goal: under 20 s), the time
# and CPU time from init_start to wanup = "1" and the number of `service`
# processes the boot started in that time, then the medians. CPU time is
# that of every process in the sandbox (see lab/lab_boot.h); the wait polls
# wanup every 50 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
export VELMAR_LAB_STATE=${VELMAR_LAB_STATE:-/tmp/velmar-lab-bench}
vlab=${VLAB:-build/bin/vlab}  # VLAB: another build's vlab
[ -x "$vlab" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }

"$vlab" down >/dev/null
figures=()
for i in $(seq "$runs"); do
    t0=$(date +%s.%N)
    line=$("$vlab" up | grep '^boot ')
    up=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
    "$vlab" down >/dev/null
    # "boot      init_start to wanup=1: 1.33 s, CPU 0.49 s, 9 service processes"
    read -r wall cpu procs < <(sed -E 's/.*: ([0-9.]+) s, CPU ([0-9.]+) s, ([0-9]+) service.*/\1 \2 \3/' <<<"$line")
    printf 'run %d: up %s s; boot %s s wall, %s s CPU, %s service processes\n' "$i" "$up" "$wall" "$cpu" "$procs"
    figures+=("$wall $cpu $procs $up")
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { printf '%s\n' "${figures[@]}" | cut -d' ' -f"$1" | median; }
printf 'median of %d: up %s s (goal: under 20 s); boot %s s wall, %s s CPU, %s service processes (init_start to wanup=1)\n' \
    "$runs" "$(column 4)" "$(column 1)" "$(column 2)" "$(column 3)"
