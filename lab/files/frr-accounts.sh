#!/bin/sh
# What Debian's FRR daemons need before they start, for the path space $1
# (the router's or the ISP's instance): the vty group frrvty holding the
# user they run as (the lab runs them as root: the router's files are root's,
# 0600; a daemon exits at once when the group is missing or lacks its user),
# and the folder of the instance's pid files and sockets. The router's
# account files are written afresh by every boot, so each start asks again.
set -e
case "$1" in
'' | */* | .*) echo "frr-accounts: no path space given" >&2; exit 2 ;;
esac
grep -q '^frrvty:' /etc/group || echo 'frrvty:x:85:root' >> /etc/group
mkdir -p "/var/run/frr/$1"
