# SPDX-License-Identifier: MIT
# Sourced by the real-logind tests, inside a private mount namespace: a private system bus and
# /run/systemd with a real systemd-logind on them. Only `systemctl` is replaced, since there is no
# service manager to ask: the stand-in accepts exactly the helper's command line and sends the
# signal itself. Sets $work (removed at exit) and $logind_pid.

# Re-runs the calling script in a private mount namespace, or exits 77 (skipped) when it cannot.
enter_namespace() {
    [ -n "${WAKECUP_LOGIND_NAMESPACE:-}" ] && return 0
    [ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
    [ -x /lib/systemd/systemd-logind ] || { echo "skipped: no systemd-logind"; exit 77; }
    [ -x /usr/bin/busctl ] || { echo "skipped: no busctl"; exit 77; }
    unshare -m --propagation private true 2>/dev/null || { echo "skipped: no mount namespace"; exit 77; }
    WAKECUP_LOGIND_NAMESPACE=1 exec unshare -m --propagation private /bin/sh "$@"
}

work=$(mktemp -d)
logind_pid=
bus_pid=
extra_cleanup=:
cleanup() {
    $extra_cleanup
    [ -n "$logind_pid" ] && kill -CONT "$logind_pid" 2>/dev/null && kill "$logind_pid" 2>/dev/null &&
        wait "$logind_pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*"; cat "$work/logind.log"; exit 1; }

start_logind() {
    # Private /run/systemd and /run/dbus: nothing here reaches the machine's own.
    mount -t tmpfs -o mode=0755 tmpfs /run/systemd
    mkdir -p /run/dbus
    mount -t tmpfs -o mode=0755 tmpfs /run/dbus
    cat > "$work/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=/run/dbus/system_bus_socket</listen>
<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
    dbus-daemon --config-file="$work/bus.conf" --fork --print-pid=1 > "$work/bus.pid"
    bus_pid=$(cat "$work/bus.pid")
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket

    /lib/systemd/systemd-logind > "$work/logind.log" 2>&1 &
    logind_pid=$!
    tries=0
    until [ -n "$(lid_settings)" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 200 ] || { echo "logind did not start"; cat "$work/logind.log"; exit 1; }
        sleep 0.05
    done

    cat > "$work/systemctl" <<STUB
#!/bin/sh
[ "\$*" = "kill --kill-whom=main -s HUP systemd-logind.service" ] || exit 1
exec kill -HUP $logind_pid
STUB
    chmod 0755 "$work/systemctl"
    mount --bind "$work/systemctl" /usr/bin/systemctl
}

# logind's effective lid keys, as "<HandleLidSwitch> <…ExternalPower> <…Docked>" (an unset
# ExternalPower reads "-").
lid_settings() {
    values=
    for key in HandleLidSwitch HandleLidSwitchExternalPower HandleLidSwitchDocked; do
        value=$(busctl --timeout=2 get-property org.freedesktop.login1 /org/freedesktop/login1 \
            org.freedesktop.login1.Manager "$key" 2>/dev/null | sed -n 's/^s "\(.*\)"$/\1/p')
        if [ -z "$value" ]; then
            [ "$key" = HandleLidSwitchExternalPower ] || return 0  # logind is not answering
            value=-
        fi
        values="$values${values:+ }$value"
    done
    echo "$values"
}

# Reloads logind by hand and waits until it shows `$1`.
reload_and_expect() {
    kill -HUP "$logind_pid"
    tries=0
    until [ "$(lid_settings)" = "$1" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || fail "logind shows '$(lid_settings)', expected '$1'"
        sleep 0.05
    done
}
