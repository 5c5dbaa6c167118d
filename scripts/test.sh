#!/usr/bin/env bash
# Installs what is missing, builds, prepares the host for the sandbox and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/packages.sh
bash scripts/setup-sandbox-host.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
