#!/usr/bin/env bash
# Builds and runs every benchmark; prints the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
for b in build/bin/*_bench; do
  echo "== ${b##*/}"
  "$b"
done
for s in bench/*_bench.sh; do
  [ -e "$s" ] || continue
  echo "== ${s##*/}"
  bash "$s"
done
