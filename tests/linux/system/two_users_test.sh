#!/bin/sh
# SPDX-License-Identifier: MIT
# Two users on one machine, with real sudo, visudo and systemd-logind in a private mount namespace
# (private /etc/passwd, /etc/group, /etc/shadow and /etc/sudoers.d; the users exist only there):
# each user installs a rule of their own through the application's installer, bob's installed
# check stays false until his own install, bob starting and quitting never takes back what alice
# asked for, and a user whose name is also a User_Alias gets a rule for that user alone.
# Exit 77 (skipped) when not root or when namespaces, logind or sudo are not available.
set -eu
helper_built=$1
probe=$2
. "$(dirname "$0")/logind_namespace.sh"
if [ -z "${WAKECUP_LOGIND_NAMESPACE:-}" ]; then
    [ -x /usr/bin/sudo ] && [ -x /usr/sbin/visudo ] || { echo "skipped: no sudo"; exit 77; }
fi
enter_namespace "$0" "$@"
start_logind

# The users, in private copies of the account files.
for file in passwd group shadow; do
    cp -p /etc/$file "$work/$file"
    mount --bind "$work/$file" /etc/$file
done
add_user() {  # name uid
    echo "$1:x:$2:$2::/nonexistent:/usr/sbin/nologin" >> /etc/passwd
    echo "$1:x:$2:" >> /etc/group
    echo "$1:*:19000:0:99999:7:::" >> /etc/shadow
}
alice=64101 bob=64102 admins=64103 carol=64104
add_user wkc-alice $alice
add_user wkc-bob $bob
add_user ADMINS $admins
add_user wkc-carol $carol
mount -t tmpfs -o mode=0755 tmpfs /etc/sudoers.d
# An alias spelled like a user's name: a rule naming that user by name would grant carol.
printf 'User_Alias ADMINS = wkc-carol\n' > /etc/sudoers.d/00-aliases
chmod 0440 /etc/sudoers.d/00-aliases
mkdir -p /run/sudo
mount -t tmpfs -o mode=0711 tmpfs /run/sudo

# The helper, installed root-owned where only root can change it.
mount -t tmpfs -o mode=0755 tmpfs /mnt
mkdir -m 0755 /mnt/wakecup
cp "$helper_built" /mnt/wakecup/wakecup-lid
chmod 0755 /mnt/wakecup/wakecup-lid
helper=/mnt/wakecup/wakecup-lid
cp "$probe" "$work/probe"
chmod 0755 "$work" "$work/probe"

as() {  # uid command...: fully that user, without a terminal
    uid=$1; shift
    setpriv --reuid="$uid" --regid="$uid" --clear-groups setsid "$@" </dev/null
}
installed() { as "$1" "$work/probe" installed; }
# The administrator prompt's part is played by keeping an effective id of 0.
install_rule() { setpriv --ruid="$1" --rgid="$1" --keep-groups "$work/probe" install "$helper" </dev/null; }
# Exactly the application's command: sudo, no option, the helper and its one argument.
lid() { as "$1" /usr/bin/sudo "$helper" "$2" 2>>"$work/sudo.log"; }

before=$(lid_settings)
ignored="ignore ignore ignore"

# alice has a rule from an earlier version, for a command line the helper no longer takes.
printf '#%s ALL=(root) NOPASSWD: /usr/libexec/wakecup/pmset -a disablesleep 0\n' $alice \
    > /etc/sudoers.d/wakecup-$alice
chmod 0440 /etc/sudoers.d/wakecup-$alice
installed $alice && fail "alice's rule counts as installed before any install"
install_rule $alice || fail "alice's install failed"
installed $alice || fail "alice's rule does not count as installed"
installed $bob && fail "alice's rule counts as installed for bob"
[ "$(cat /etc/sudoers.d/wakecup-lid-$alice)" = "$(printf '#%s ALL=(root) NOPASSWD: %s restore\n#%s ALL=(root) NOPASSWD: %s prevent' $alice $helper $alice $helper)" ] ||
    fail "alice's rule: $(cat /etc/sudoers.d/wakecup-lid-$alice)"
[ ! -e /etc/sudoers.d/wakecup-$alice ] || fail "alice's old rule is still there"

# alice enters the closed-lid mode.
lid $alice prevent || fail "alice's sudo wakecup-lid prevent failed: $(cat "$work/sudo.log")"
[ "$(lid_settings)" = "$ignored" ] || fail "after alice's prevent: $(lid_settings)"
# sudo tells the helper who asked: the drop-in is alice's own.
[ "$(ls -A /run/systemd/logind.conf.d)" = "90-wakecup-lid-$alice.conf" ] ||
    fail "drop-ins after alice's prevent: $(ls -A /run/systemd/logind.conf.d)"

# bob starts and quits without a rule: his sudo is refused, alice's setting stays.
lid $bob restore && fail "bob could run the helper with alice's rule"
[ "$(lid_settings)" = "$ignored" ] || fail "bob's refused restore changed logind: $(lid_settings)"

# bob installs his own rule; alice's stays.
install_rule $bob || fail "bob's install failed"
installed $bob || fail "bob's rule does not count as installed"
installed $alice || fail "bob's install removed alice's rule"
# bob starts (launch restore), enters closed-lid and quits: alice's setting stays throughout.
lid $bob restore || fail "bob's launch restore failed: $(cat "$work/sudo.log")"
[ "$(lid_settings)" = "$ignored" ] || fail "bob's launch restore undid alice's: $(lid_settings)"
lid $bob prevent && lid $bob restore || fail "bob's closed-lid mode failed: $(cat "$work/sudo.log")"
[ "$(lid_settings)" = "$ignored" ] || fail "bob's quit undid alice's: $(lid_settings)"

# alice quits: the lid is back to what logind is configured to do.
lid $alice restore || fail "alice's restore failed"
[ "$(lid_settings)" = "$before" ] || fail "after alice's restore: $(lid_settings), was $before"

# The user named ADMINS: the rule grants that user, never the alias' members.
install_rule $admins || fail "ADMINS's install failed"
visudo -c >/dev/null || fail "visudo rejects the configuration"
as $admins /usr/bin/sudo -n -l "$helper" prevent >/dev/null ||
    fail "ADMINS's rule does not grant ADMINS"
if as $carol /usr/bin/sudo -n -l "$helper" prevent >/dev/null 2>&1; then
    fail "ADMINS's rule grants the members of the alias ADMINS"
fi
lid $carol prevent && fail "carol could run the helper"
[ "$(lid_settings)" = "$before" ] || fail "carol's refused run changed logind"
echo "two users: $before -> $ignored (alice) -> kept through bob -> $before"
