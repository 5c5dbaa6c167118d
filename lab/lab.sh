#!/usr/bin/env bash
# The lab router: bash lab/lab.sh up | status | exec NAMESPACE [COMMAND...] | down
# "up" installs what is missing, prepares the host, builds, and boots the lab
# (see lab/README.md); the other commands talk to the running lab.
set -euo pipefail
cd "$(dirname "$0")/.."
vlab=build/bin/vlab

case "${1:-}" in
up)
    bash scripts/packages.sh
    bash scripts/setup-sandbox-host.sh >/dev/null
    bash scripts/build.sh >/dev/null
    [ -x "$vlab" ] || { echo "lab: $vlab was not built (is lab/ added to the build?)" >&2; exit 1; }
    exec "$vlab" up
    ;;
status | down | exec)
    [ -x "$vlab" ] || { echo "lab: not built yet; run: bash lab/lab.sh up" >&2; exit 1; }
    exec "$vlab" "$@"
    ;;
*)
    echo "usage: bash lab/lab.sh up | status | exec NAMESPACE [COMMAND...] | down" >&2
    echo "       namespaces: router isp switch lan1 lan2" >&2
    exit 2
    ;;
esac
