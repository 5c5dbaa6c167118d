#!/usr/bin/env bash
# The main job: brings up the lab router (installs what is missing, builds,
# boots the router with `service` in namespaces), shows it at work and leaves
# it up. When not run from a terminal, or with CI=true, it tears it down at
# the end.
set -euo pipefail
cd "$(dirname "$0")/.."
lab=lab/lab.sh

bash "$lab" down >/dev/null 2>&1 || true  # a lab left from an earlier run
bash "$lab" up
echo
echo "A LAN client fetches the ISP's page and asks who it seems to be:"
bash "$lab" exec lan1 busybox wget -q -O - http://www.isp.example/
echo -n "the ISP sees the client as: "
bash "$lab" exec lan1 busybox wget -q -O - http://www.isp.example/cgi-bin/whoami
echo

if [ -t 0 ] && [ "${CI:-}" != true ]; then
    echo "The lab stays up. Try:"
    echo "  bash lab/lab.sh status"
    echo "  bash lab/lab.sh exec lan1 busybox nslookup velmar 192.168.1.1"
    echo "  bash lab/lab.sh exec router nvram show"
    echo "Tear it down with:"
    echo "  bash lab/lab.sh down"
else
    bash "$lab" down
fi
