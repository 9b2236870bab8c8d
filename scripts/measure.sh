#!/usr/bin/env bash
# Measures wakecup in a private X11 session (Xvfb, trayer, a private session bus):
#   1. time from start to the icon docked in the tray (five starts),
#   2. resident memory two seconds after the icon docked,
#   3. system calls made over 10 idle seconds (strace -c -f).
# Each figure is printed with the command that measured it.
#
#   scripts/measure.sh [path/to/wakecup]      (default: build/default/src/app/wakecup)
set -euo pipefail
exec </dev/null
cd "$(dirname "$0")/.."

wakecup="$(realpath "${1:-build/default/src/app/wakecup}")"
[[ -x "$wakecup" ]] || { echo "measure.sh: no program at $wakecup (build it first)" >&2; exit 1; }
for tool in Xvfb trayer xdotool dbus-daemon strace; do
    command -v "$tool" >/dev/null || { echo "measure.sh: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d /tmp/wakecup-measure.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n "${bus_pid:-}" ]] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A private session: settings, runtime files and the bus all live under $work.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 5 -screen 0 1280x800x24 -noreset -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 \
    --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS
trayer --edge top --align right --widthtype request --height 26 >/dev/null 2>&1 &
pids+=($!)
sleep 1

docked_icon() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^wakecup$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if ((WIDTH <= 40 && HEIGHT <= 40)); then return 0; fi
    done
    return 1
}

stop_wakecup() {
    kill -TERM "$1"
    for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
    kill -KILL "$1" 2>/dev/null || true
}

echo "wakecup: $wakecup"
echo "session: Xvfb $DISPLAY (1280x800x24), trayer, private session bus, no system bus"
echo

echo "1. Start to docked icon"
echo "   command: t0=\$(date +%s%N); wakecup & ; poll 'xdotool search --onlyvisible --classname ^wakecup\$' every 5 ms"
times=()
for run in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$wakecup" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 2000); do docked_icon && break; sleep 0.005; done
    end=$(date +%s%N)
    docked_icon || { echo "   run $run: the icon did not dock" >&2; exit 1; }
    times+=($(((end - start) / 1000000)))
    stop_wakecup "$pid"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "   runs (ms): ${times[*]}; median ${sorted[2]} ms (includes the polling of up to ~10 ms)"
echo

"$wakecup" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
for _ in $(seq 2000); do docked_icon && break; sleep 0.005; done
sleep 2

echo "2. Resident memory two seconds after the icon docked"
echo "   command: grep -E 'VmRSS|VmHWM' /proc/\$pid/status"
grep -E 'VmRSS|VmHWM' "/proc/$pid/status" | sed 's/^/   /'
echo

echo "3. System calls over 10 idle seconds (no animation running, pointer away)"
echo "   command: timeout -s INT 10 strace -c -f -p \$pid"
timeout -s INT 10 strace -c -f -p "$pid" -o "$work/strace" 2>/dev/null || true
if [[ -s "$work/strace" ]]; then
    sed 's/^/   /' "$work/strace"
else
    echo "   (strace reported no system call)"
fi
stop_wakecup "$pid"
