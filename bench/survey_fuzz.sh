#!/usr/bin/env bash
# The survey decoders' fuzz driver, open-ended: SECONDS (default 600) on a
# seed from the clock, or the one given. A fault prints the seed that found it;
# rerun "build/bin/survey_fuzz SEED 0 SECONDS" to reproduce it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
seed="${2:-$(date +%s%N)}"
echo "survey_fuzz: seed $seed for ${seconds}s"
build/bin/survey_fuzz "$seed" 0 "$seconds" || { echo "survey_fuzz: FAULT with seed $seed"; exit 1; }
