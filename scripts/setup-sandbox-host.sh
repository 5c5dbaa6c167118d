#!/usr/bin/env bash
# Prepares this host for the test sandbox (tests/harness): the sandbox's root
# user is an unprivileged host user (ids 100000-165535), so what it needs from
# the host must be open to every user. Safe to run again; prints what it does.
# Run as root; as another user it only prints what root would have to do.
set -euo pipefail

say() { echo "setup-sandbox-host: $*"; }
todo=()  # what a non-root caller cannot do itself
as_root() {  # as_root DESCRIPTION COMMAND...
    local what=$1
    shift
    if [ "$(id -u)" -eq 0 ]; then
        say "$what"
        "$@"
    else
        todo+=("$*")
    fi
}

# Tunnel devices: VPN tests open /dev/net/tun inside, where the host's node
# belongs to nobody the sandbox knows.
if [ ! -c /dev/net/tun ]; then
    [ -d /sys/class/misc/tun ] || as_root "loading the tun module" modprobe tun || true
    as_root "creating /dev/net" mkdir -p /dev/net
    as_root "creating /dev/net/tun" mknod -m 0666 /dev/net/tun c 10 200
elif [ "$(stat -c %a /dev/net/tun)" != 666 ]; then
    as_root "making /dev/net/tun usable by every user (mode 0666)" chmod 0666 /dev/net/tun
fi

# Namespace limits: every sandbox holds one of each, and tests run in parallel.
for kind in user mnt net pid uts ipc; do
    limit=/proc/sys/user/max_${kind}_namespaces
    [ -r "$limit" ] || continue
    if [ "$(cat "$limit")" -lt 1024 ]; then
        as_root "raising user.max_${kind}_namespaces to 15000" sysctl -q -w "user.max_${kind}_namespaces=15000"
    fi
done

# A fresh /proc can only be mounted inside when the host's /proc has nothing
# mounted over its files (some container runtimes hide parts of it).
if awk '$5 ~ "^/proc/." && $5 !~ "^/proc/sys/fs/binfmt_misc" { found = 1 } END { exit !found }' \
    /proc/self/mountinfo; then
    say "warning: something is mounted over /proc (see /proc/self/mountinfo); the sandbox cannot mount its own /proc here"
fi

if [ "$(id -u)" -ne 0 ]; then
    [ -r /proc/sys/kernel/unprivileged_userns_clone ] &&
        [ "$(cat /proc/sys/kernel/unprivileged_userns_clone)" = 0 ] &&
        todo+=("sysctl -w kernel.unprivileged_userns_clone=1")
    command -v newuidmap >/dev/null || todo+=("apt-get install -y uidmap")
    grep -qs "^$(id -un):" /etc/subuid || todo+=("echo $(id -un):100000:65536 >> /etc/subuid")
    grep -qs "^$(id -un):" /etc/subgid || todo+=("echo $(id -un):100000:65536 >> /etc/subgid")
fi
if [ ${#todo[@]} -gt 0 ]; then
    say "not root; ask root to run:"
    printf '  %s\n' "${todo[@]}"
    exit 1
fi
say "host ready"
