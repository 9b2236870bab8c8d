#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a Debian root of another release and runs a command inside it, with this checkout
# bind-mounted at /src. As root; the root is made once and kept.
# Usage: scripts/debian-root.sh make SUITE DIR
#        scripts/debian-root.sh run DIR COMMAND...
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

make_root() {
    local suite="$1" dir="$2"
    if [ -x "$dir/usr/bin/apt-get" ]; then
        return 0
    fi
    command -v mmdebstrap >/dev/null || {
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap
    }
    local mirror=http://deb.debian.org/debian security=http://deb.debian.org/debian-security
    local lists=("deb $mirror $suite main") options=()
    case "$suite" in
        # Testing and unstable: their main suite only. Their Release files expire within days;
        # a mirror that lags (or a clock ahead of it) must not stop the root being made.
        sid | unstable | testing | forky) options+=(--aptopt='Acquire::Check-Valid-Until "false"') ;;
        *) lists+=("deb $mirror $suite-updates main" "deb $security $suite-security main") ;;
    esac
    mmdebstrap --variant=apt --include=git,ca-certificates,sudo,locales "${options[@]}" \
        --keyring=/usr/share/keyrings/debian-archive-keyring.gpg "$suite" "$dir" "${lists[@]}"
}

run_in_root() {
    local dir
    dir="$(cd "$1" && pwd)"
    shift
    # A mount namespace of its own, so nothing stays mounted when the command ends; a pid
    # namespace, so every daemon a test leaves behind ends with it.
    exec unshare -m -p -f --propagation private /bin/bash -s "$dir" "$here" "$@" <<'INNER'
set -euo pipefail
dir="$1" src="$2"
shift 2
mount --bind "$dir" "$dir"  # the tests' own unshare --propagation needs a mount point
mount -t proc proc "$dir/proc"
mount --rbind /sys "$dir/sys"
mount --rbind /dev "$dir/dev"
mount -t tmpfs -o mode=1777 tmpfs "$dir/dev/shm"
# As a booted system has it: the lid helper refuses a /run that others can write.
mount -t tmpfs -o mode=0755 tmpfs "$dir/run"
mkdir -p -m 0755 "$dir/run/user" "$dir/run/systemd" "$dir/src"
mkdir -p -m 1777 "$dir/run/lock"
mount --bind "$src" "$dir/src"
# The host's name must resolve there too (sudo looks it up).
cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
cp /etc/hosts "$dir/etc/hosts" 2>/dev/null || true
# Not exec'd: bash stays the namespace's first process and collects the orphans a test leaves,
# so a process group whose members have all ended is really gone.
chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 CI="${CI:-}" TERM="${TERM:-dumb}" /bin/bash -c 'cd /src && exec "$@"' bash "$@"
INNER
}

case "${1:-}" in
    make) make_root "$2" "$3" ;;
    run) shift; run_in_root "$@" ;;
    *) echo "usage: $0 make SUITE DIR | run DIR COMMAND..." >&2; exit 2 ;;
esac
