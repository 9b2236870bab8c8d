#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures wakecup beside a bare Qt 6 tray icon (bench/TrayProbe.cpp) in the same private X11
# session (Xvfb, trayer, a private session bus with a mock idle inhibitor), so every figure has a floor measured in the same
# run on the same machine:
#   1. start to the icon docked in the tray (median of several starts, alternating programs),
#   2. resident memory two seconds after the icon docked,
#   3. wake-ups (context switches) and system calls over 10 idle seconds,
#   4. CPU time of all threads in the 1.5 s after a click on the icon (median of 5 clicks;
#      wakecup animates each change of mode, about 15 frames at 30 per second; the probe shows
#      one new picture, then, in further runs, 15 pictures at 30 per second and 29 at 60),
#   5. time from SIGTERM to the process gone (median of several quits).
# CPU time is read from /proc/<pid>/task/*/schedstat (nanoseconds on a CPU).
#
#   scripts/measure.sh [build directory]      (default: build/default)
set -euo pipefail
exec </dev/null
export LC_ALL=C
cd "$(dirname "$0")/.."

build="$(realpath "${1:-build/default}")"
wakecup="$build/src/app/wakecup"
probe="$build/bench/tray_probe"
for program in "$wakecup" "$probe"; do
    [[ -x "$program" ]] || { echo "measure.sh: no program at $program (build it first)" >&2; exit 1; }
done
for tool in Xvfb trayer xdotool dbus-daemon dbus-send strace; do
    command -v "$tool" >/dev/null || { echo "measure.sh: $tool is missing" >&2; exit 1; }
done
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || { echo "measure.sh: python3-dbusmock is missing" >&2; exit 1; }
starts=${STARTS:-7}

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
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/wakecup" && chmod 700 "$XDG_RUNTIME_DIR"
# A click cycles Off <-> Keep Awake: the closed-lid mode would first ask about heat in a dialog.
echo '{"ModeAvailable.keepAwakeClosedLid": false}' >"$XDG_CONFIG_HOME/wakecup/defaults.json"

Xvfb -displayfd 5 -screen 0 1280x800x24 -noreset -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 \
    --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS
trayer --edge top --align right --widthtype request --height 26 >/dev/null 2>&1 &
pids+=($!)
# The desktop's idle inhibitor, so that a click takes and gives back a real lock.
inhibit=org.freedesktop.PowerManagement
/usr/bin/python3 -m dbusmock --session "$inhibit" /org/freedesktop/PowerManagement/Inhibit \
    "$inhibit.Inhibit" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$inhibit" 2>/dev/null | grep -q true && break
    sleep 0.1
done
add_method() {  # name, in signature, out signature, code
    dbus-send --session --print-reply --dest="$inhibit" /org/freedesktop/PowerManagement/Inhibit \
        org.freedesktop.DBus.Mock.AddMethod "string:$inhibit.Inhibit" "string:$1" "string:$2" \
        "string:$3" "string:$4" >/dev/null
}
add_method Inhibit ss u 'ret = 42'
add_method UnInhibit u '' ''
sleep 1

# The window id of the program's docked icon (WM_CLASS instance $1), or nothing.
docked_icon() {
    local id
    for id in $(xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if ((WIDTH <= 40 && HEIGHT <= 40)); then echo "$id"; return 0; fi
    done
    return 1
}

# Nanoseconds on a CPU, all threads of $1 together.
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
}

# Context switches, all threads of $1 together: each is a thread going to sleep or being woken.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/ctxt_switches/ { sum += $2 } END { printf "%d\n", sum }'
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# Milliseconds from $1 to $2 (bash's $EPOCHREALTIME: no process is started to read the clock).
milliseconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }

# Starts program $1 (WM_CLASS $2), waits until its icon docked; sets started_pid and start_ms.
start_docked() {
    local begin end
    begin=$EPOCHREALTIME
    "$1" >>"$work/$2.log" 2>&1 &
    started_pid=$!
    for _ in $(seq 4000); do docked_icon "$2" >/dev/null && break; sleep 0.002; done
    end=$EPOCHREALTIME
    docked_icon "$2" >/dev/null || { echo "measure.sh: $2 did not dock" >&2; exit 1; }
    start_ms=$(milliseconds "$begin" "$end")
}

# Sends SIGTERM to $1 and waits for it; sets quit_ms.
quit_timed() {
    local begin end
    begin=$EPOCHREALTIME
    kill -TERM "$1"
    wait "$1" || true
    end=$EPOCHREALTIME
    quit_ms=$(milliseconds "$begin" "$end")
}

declare -A start_times quit_times
echo "session: Xvfb $DISPLAY, trayer, private session bus, no system bus; $(nproc) CPUs"
echo "wakecup: $wakecup"
echo "probe:   $probe"
echo

for run in $(seq "$starts"); do
    for name in tray_probe wakecup; do
        program=$probe; [[ $name == wakecup ]] && program=$wakecup
        start_docked "$program" "$name"
        start_times[$name]+="$start_ms "
        sleep 0.3
        quit_timed "$started_pid"
        quit_times[$name]+="$quit_ms "
    done
done

# The median CPU time (ms) of $1 over 5 clicks on its icon (window class $2), each followed by
# 1.5 s of whatever the click starts.
click_cost() {
    local icon before costs=()
    icon=$(docked_icon "$2")
    for _ in 1 2 3 4 5; do
        xdotool mousemove --window "$icon" 13 13
        sleep 0.3
        before=$(cpu_ns "$1")
        xdotool click 1
        sleep 1.5
        costs+=($(($(cpu_ns "$1") - before)))
        xdotool mousemove 600 500
        sleep 0.5
    done
    echo "   $2: CPU per click (ns): ${costs[*]}" >&2
    awk -v n="$(median "${costs[@]}")" 'BEGIN { printf "%.2f", n / 1e6 }'
}

declare -A rss wake calls transition
for name in tray_probe wakecup; do
    program=$probe; [[ $name == wakecup ]] && program=$wakecup
    start_docked "$program" "$name"
    pid=$started_pid
    pids+=("$pid")
    sleep 2
    rss[$name]=$(awk '/VmRSS/ { print $2 }' /proc/"$pid"/status)

    # Idle: nothing animates and the pointer is away.
    xdotool mousemove 600 500
    sleep 1
    before=$(switches "$pid")
    sleep 10
    wake[$name]=$(($(switches "$pid") - before))
    timeout -s INT 10 strace -c -f -p "$pid" -o "$work/strace.$name" 2>/dev/null || true
    calls[$name]=$(awk '/total$/ { print $4 }' "$work/strace.$name" 2>/dev/null)
    calls[$name]=${calls[$name]:-0}

    transition[$name]=$(click_cost "$pid" "$name")
    quit_timed "$pid"
done
# The probe again, animating as many pictures per click as wakecup's fill animation shows (15 at
# 30 per second), and as many as it would show at 60 per second (29).
declare -A animated
for pictures in "15 30" "29 60"; do
    # shellcheck disable=SC2086
    "$probe" $pictures >>"$work/tray_probe.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 4000); do docked_icon tray_probe >/dev/null && break; sleep 0.002; done
    sleep 1
    animated[$pictures]=$(click_cost "$pid" tray_probe)
    quit_timed "$pid"
done
echo

printf '%-44s %12s %12s %8s\n' "" "wakecup" "bare probe" "ratio"
row() { printf '%-44s %12s %12s %8s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"; }
row "start to docked, median of $starts (ms)" "$(median ${start_times[wakecup]})" \
    "$(median ${start_times[tray_probe]})"
row "resident memory after start (kB)" "${rss[wakecup]}" "${rss[tray_probe]}"
row "context switches in 10 idle s" "${wake[wakecup]}" "${wake[tray_probe]}"
row "system calls in 10 idle s (strace -c -f)" "${calls[wakecup]}" "${calls[tray_probe]}"
row "CPU in 1.5 s after a click, median of 5 (ms)" "${transition[wakecup]}" \
    "${transition[tray_probe]}"
row "  the same, probe showing 15 pictures at 30/s" "${transition[wakecup]}" "${animated[15 30]}"
row "  the same, probe showing 29 pictures at 60/s" "${transition[wakecup]}" "${animated[29 60]}"
row "SIGTERM to exit, median of $starts (ms)" "$(median ${quit_times[wakecup]})" \
    "$(median ${quit_times[tray_probe]})"
echo
echo "starts (ms): wakecup ${start_times[wakecup]}; probe ${start_times[tray_probe]}"
echo "quits (ms):  wakecup ${quit_times[wakecup]}; probe ${quit_times[tray_probe]}"
