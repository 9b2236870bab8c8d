#!/bin/sh
# The installed-style helper against a real systemd-logind, in a private mount namespace with its
# own system bus: "disablesleep 1" must turn HandleLidSwitch to "ignore" and "0" must bring back
# the configured action. Only `systemctl` is replaced, since there is no service manager to ask:
# the stand-in accepts exactly the helper's command line and sends the signal itself.
# Exit 77 (skipped) when not root or when namespaces or logind are not available.
set -eu
pmset=$1

if [ -z "${WAKECUP_LOGIND_NAMESPACE:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
    [ -x /lib/systemd/systemd-logind ] || { echo "skipped: no systemd-logind"; exit 77; }
    [ -x /usr/bin/busctl ] || { echo "skipped: no busctl"; exit 77; }
    unshare -m --propagation private true 2>/dev/null || { echo "skipped: no mount namespace"; exit 77; }
    WAKECUP_LOGIND_NAMESPACE=1 exec unshare -m --propagation private /bin/sh "$0" "$@"
fi

work=$(mktemp -d)
logind_pid=
bus_pid=
cleanup() {
    [ -n "$logind_pid" ] && kill "$logind_pid" 2>/dev/null && wait "$logind_pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Private /run/systemd and /run/dbus: nothing here reaches the machine's own.
mount -t tmpfs tmpfs /run/systemd
mkdir -p /run/dbus
mount -t tmpfs tmpfs /run/dbus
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
echo "$logind_pid" > "$work/logind.pid"

lid_action() {
    busctl --timeout=2 get-property org.freedesktop.login1 /org/freedesktop/login1 \
        org.freedesktop.login1.Manager HandleLidSwitch 2>/dev/null | sed 's/^s "\(.*\)"$/\1/'
}
tries=0
until [ -n "$(lid_action)" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || { echo "logind did not start"; cat "$work/logind.log"; exit 1; }
    sleep 0.05
done
before=$(lid_action)

cat > "$work/systemctl" <<STUB
#!/bin/sh
[ "\$*" = "kill --kill-whom=main -s HUP systemd-logind.service" ] || exit 1
exec kill -HUP $logind_pid
STUB
chmod 0755 "$work/systemctl"
mount --bind "$work/systemctl" /usr/bin/systemctl

fail() { echo "FAILED: $*"; cat "$work/logind.log"; exit 1; }

env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nowhere "$pmset" -a disablesleep 1 || fail "disablesleep 1 exited $?"
[ "$(lid_action)" = ignore ] || fail "HandleLidSwitch is $(lid_action) after 1"
grep -qx 'HandleLidSwitch=ignore' /run/systemd/logind.conf.d/90-wakecup-lid.conf || fail "no drop-in"

"$pmset" -a disablesleep 0 || fail "disablesleep 0 exited $?"
[ "$(lid_action)" = "$before" ] || fail "HandleLidSwitch is $(lid_action) after 0, was $before"
[ ! -e /run/systemd/logind.conf.d/90-wakecup-lid.conf ] || fail "drop-in left behind"

if setpriv --reuid=65534 --regid=65534 --clear-groups "$pmset" -a disablesleep 1 2>/dev/null; then
    fail "an unprivileged user could disable lid sleep"
fi
[ "$(lid_action)" = "$before" ] || fail "an unprivileged run changed HandleLidSwitch"
echo "HandleLidSwitch: $before -> ignore -> $before"
