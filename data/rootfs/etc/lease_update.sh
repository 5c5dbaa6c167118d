#!/bin/sh
# The DNS server's lease-change script while leases live in the settings
# store (leasefile-ro): each IPv4 lease is the setting dnsmasq_lease_ADDRESS,
# holding its lease-file line "EXPIRES MAC ADDRESS HOSTNAME CLIENT-ID".
#   init               print every stored lease (the server's lease database)
#   add|old MAC IP [NAME]  store the lease
#   del MAC IP         drop it
# Other actions (tftp, arp-*) and IPv6 leases are not stored.
action=$1
mac=$2
ip=$3
name=$4

if [ "$action" = init ]; then
    nvram show | sed -n 's/^dnsmasq_lease_[^=]*=//p'
    exit 0
fi
[ -n "$DNSMASQ_IAID" ] && exit 0

# Everything below ends up in a setting and back in the server's lease
# database: keep each field one word of the characters it may have.
case "$ip" in
    "" | *[!0-9.]*) exit 0 ;;
esac
case "$mac" in
    "" | *[!0-9A-Fa-f:-]*) exit 0 ;;
esac
case "$name" in
    "" | *[!A-Za-z0-9._-]*) name='*' ;;
esac
client=$DNSMASQ_CLIENT_ID
case "$client" in
    "" | *[!0-9A-Fa-f:]*) client='*' ;;
esac

case "$action" in
    add | old)
        nvram set "dnsmasq_lease_$ip=${DNSMASQ_LEASE_EXPIRES:-0} $mac $ip $name $client"
        ;;
    del)
        nvram unset "dnsmasq_lease_$ip"
        ;;
esac
exit 0
