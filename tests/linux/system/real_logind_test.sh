#!/bin/sh
# SPDX-License-Identifier: MIT
# The installed-style helper against a real systemd-logind, in a private mount namespace with its
# own system bus: "prevent" must turn all three lid keys to "ignore" and "restore" must bring
# back the configured ones; what one user asked stays in force through another's restore; a
# later setting overriding one key, a drop-in directory someone else controls, the caller's file
# size limit and a logind that stops answering all leave logind as it was.
# Exit 77 (skipped) when not root or when namespaces or logind are not available.
set -eu
helper=$1
. "$(dirname "$0")/logind_namespace.sh"
enter_namespace "$0" "$@"
start_logind

dropins=/run/systemd/logind.conf.d
before=$(lid_settings)
as_user() { uid=$1; shift; env SUDO_UID="$uid" "$helper" "$@"; }

# Two users' requests and restores.
as_user 1000 prevent || fail "alice's prevent exited $?"
[ "$(lid_settings)" = "ignore ignore ignore" ] || fail "lid keys are '$(lid_settings)' after prevent"
[ "$(cat $dropins/90-wakecup-lid-1000.conf)" = "$(printf '[Login]\nHandleLidSwitch=ignore\nHandleLidSwitchExternalPower=ignore\nHandleLidSwitchDocked=ignore')" ] ||
    fail "alice's drop-in is not the three keys"
as_user 1001 restore || fail "bob's restore without a request exited $?"
as_user 1001 prevent && as_user 1001 restore || fail "bob's prevent and restore failed"
[ "$(lid_settings)" = "ignore ignore ignore" ] || fail "bob's restore undid alice's request: $(lid_settings)"
[ "$(ls -A $dropins)" = 90-wakecup-lid-1000.conf ] || fail "left in $dropins: $(ls -A $dropins)"
as_user 1000 restore || fail "alice's restore exited $?"
[ "$(lid_settings)" = "$before" ] || fail "lid keys are '$(lid_settings)' after restore, were '$before'"
[ -z "$(ls -A $dropins)" ] || fail "left behind: $(ls -A $dropins)"

# The caller's file size limit passes through sudo; the helper lifts it and writes the whole file.
# (A ThreadSanitizer build's runtime writes a scratch file in $TMPDIR before main, which the limit
# would kill; without a usable $TMPDIR it does without. The helper itself never uses $TMPDIR.)
(ulimit -S -f 0; export TMPDIR=/nonexistent; as_user 1000 prevent) 2>"$work/err" || fail "prevent under ulimit -f 0: $(cat "$work/err")"
[ "$(ls -A $dropins)" = 90-wakecup-lid-1000.conf ] || fail "under ulimit -f 0: $(ls -A $dropins)"
[ "$(lid_settings)" = "ignore ignore ignore" ] || fail "under ulimit -f 0: $(lid_settings)"
(ulimit -S -f 0; export TMPDIR=/nonexistent; as_user 1000 restore) || fail "restore under ulimit -f 0 exited $?"
[ -z "$(ls -A $dropins)" ] || fail "left behind under ulimit -f 0: $(ls -A $dropins)"
# A hard limit of 0 only root with CAP_SYS_RESOURCE can lift: it either works in full or fails
# leaving no file and logind as it was, never a temporary file.
for run in 1 2 3; do
    if (ulimit -H -f 0; export TMPDIR=/nonexistent; as_user 1000 prevent) 2>/dev/null; then
        [ "$(ls -A $dropins)" = 90-wakecup-lid-1000.conf ] || fail "hard limit: $(ls -A $dropins)"
        as_user 1000 restore || fail "restore after the hard limit exited $?"
    else
        [ -z "$(ls -A $dropins)" ] || fail "a failed write under a hard limit left $(ls -A $dropins)"
        [ "$(lid_settings)" = "$before" ] || fail "a failed write changed logind: $(lid_settings)"
    fi
done

# A later drop-in overriding any one key: the prevent fails and nothing of it stays.
field=0
for key in HandleLidSwitch HandleLidSwitchExternalPower HandleLidSwitchDocked; do
    field=$((field + 1))
    printf '[Login]\n%s=lock\n' "$key" > $dropins/99-site.conf
    overridden=$(echo "$before" | awk -v f=$field '{ $f = "lock"; print }')
    reload_and_expect "$overridden"
    if as_user 1000 prevent 2>/dev/null; then fail "prevent succeeded with $key overridden"; fi
    [ "$(lid_settings)" = "$overridden" ] || fail "$key overridden: '$(lid_settings)', was '$overridden'"
    [ "$(ls -A $dropins)" = 99-site.conf ] || fail "$key overridden left: $(ls -A $dropins)"
    rm $dropins/99-site.conf
done
reload_and_expect "$before"

# A drop-in directory that is a link, or that a user owns, is refused and nothing is followed.
rmdir $dropins
mkdir "$work/elsewhere"
printf '[Login]\nHandleLidSwitch=lock\n' > "$work/elsewhere/10-planted.conf"
ln -s "$work/elsewhere" $dropins
if as_user 1000 prevent 2>"$work/err"; then fail "a linked drop-in directory was used"; fi
grep -q 'not a directory' "$work/err" || fail "unclear refusal: $(cat "$work/err")"
[ "$(ls -A "$work/elsewhere")" = 10-planted.conf ] || fail "wrote through the link"
[ "$(lid_settings)" = "$before" ] || fail "a refused run changed logind: $(lid_settings)"
rm $dropins
mkdir -m 0755 $dropins
chown 65534:65534 $dropins
if as_user 1000 prevent 2>"$work/err"; then fail "a user-owned drop-in directory was used"; fi
grep -q 'owned by root' "$work/err" || fail "unclear refusal: $(cat "$work/err")"
[ -z "$(ls -A $dropins)" ] || fail "wrote into a user-owned directory"
chown 0:0 $dropins

# A logind that stops answering: the helper gives up well inside the application's 30 seconds
# and takes its change back.
kill -STOP "$logind_pid"
started=$(date +%s)
if as_user 1000 prevent 2>/dev/null; then fail "prevent succeeded with logind stopped"; fi
took=$(( $(date +%s) - started ))
kill -CONT "$logind_pid"
[ "$took" -le 20 ] || fail "the helper took ${took}s with logind stopped"
[ -z "$(ls -A $dropins)" ] || fail "left behind after giving up: $(ls -A $dropins)"
reload_and_expect "$before"

if setpriv --reuid=65534 --regid=65534 --clear-groups "$helper" prevent 2>/dev/null; then
    fail "an unprivileged user could disable lid sleep"
fi
[ "$(lid_settings)" = "$before" ] || fail "an unprivileged run changed the lid keys"
echo "lid keys: $before -> ignore ignore ignore -> $before"
