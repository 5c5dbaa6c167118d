#!/bin/sh
# DHCP client script of the lab's LAN clients (busybox udhcpc): configures
# the lease and records it in /lab/run/lease.<namespace> (LAB_NS).
lease_file=/lab/run/lease.$LAB_NS
case "$1" in
bound|renew)
    ip addr flush dev "$interface"
    ip addr add "$ip/$mask" dev "$interface"
    [ -n "$router" ] && ip route replace default via "${router%% *}" dev "$interface"
    printf 'ip=%s\nmask=%s\nrouter=%s\ndns=%s\ndomain=%s\nlease=%s\n' \
        "$ip" "$mask" "$router" "$dns" "$domain" "$lease" > "$lease_file.new"
    mv "$lease_file.new" "$lease_file"
    ;;
deconfig)
    ip addr flush dev "$interface"
    rm -f "$lease_file"
    ;;
esac
exit 0
