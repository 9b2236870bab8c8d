#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package, lints it, installs it on this machine, checks what it put where,
# runs the installed helper's argument check, purges it and checks that nothing is left.
# Root only (CI): it installs and removes a system package and the rule the app would install.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "test-package: must run as root (it installs and purges the package)" >&2
    exit 1
fi
if dpkg-query -W -f='${Status}' wakecup 2>/dev/null | grep -q "installed"; then
    echo "test-package: wakecup is already installed here; refusing to replace it" >&2
    exit 1
fi

fail() {
    echo "test-package: FAIL: $*" >&2
    exit 1
}
# A failed check must not leave the package on the machine: it is purged on the way out.
installed_here=
purge_if_left() {
    if [ -n "$installed_here" ] && dpkg-query -W -f='${Status}' wakecup 2>/dev/null | grep -q installed; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -q wakecup >/dev/null 2>&1 || true
    fi
}
trap purge_if_left EXIT

# No repository address (a tree configured by release.sh keeps one): no source entry, checked below.
scripts/package.sh -DWAKECUP_APT_REPOSITORY= -DWAKECUP_APT_KEY=
deb=$(scripts/package.sh --path)
build=$(dirname "$deb")
debs=("$build"/wakecup_*.deb)
[ "${#debs[@]}" -eq 1 ] || fail "expected one package, found: ${debs[*]}"

echo "-- lintian"
lintian --fail-on error,warning --suppress-tags-from-file packaging/debian/lintian-explained \
    "$deb"

echo "-- install"
# A rule of an earlier version (for its helper's old command line) goes; a current one stays.
old_rule=/etc/sudoers.d/wakecup-$(id -u nobody)
printf '%s' "#$(id -u nobody) ALL=(root) NOPASSWD: /usr/libexec/wakecup/pmset -a disablesleep 0" \
    >"$old_rule"
chmod 0440 "$old_rule"
current_rule=/etc/sudoers.d/wakecup-lid-$(id -u nobody)
printf '%s' "#$(id -u nobody) ALL=(root) NOPASSWD: /usr/libexec/wakecup/wakecup-lid restore" \
    >"$current_rule"
chmod 0440 "$current_rule"
installed_here=1
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "./$deb"
[ ! -e "$old_rule" ] || fail "the earlier version's rule $old_rule is left after install"
[ -e "$current_rule" ] || fail "install removed the current rule $current_rule"
rm -f "$current_rule"
installed_files=$(dpkg -L wakecup)

echo "-- owners, modes and paths"
expect_mode() {  # path owner:group octal-mode
    [ -e "$1" ] || fail "$1 is missing"
    actual=$(stat -c '%U:%G %a' "$1")
    [ "$actual" = "$2 $3" ] || fail "$1 is $actual, expected $2 $3"
}
expect_mode /usr/bin/wakecup root:root 755
expect_mode /usr/libexec/wakecup/wakecup-lid root:root 755
expect_mode /usr/libexec/wakecup root:root 755
expect_mode /usr/share/applications/io.github.wakecup.desktop root:root 644
expect_mode /usr/share/icons/hicolor/scalable/apps/io.github.wakecup.svg root:root 644
expect_mode /etc/xdg/autostart/io.github.wakecup.desktop root:root 644
expect_mode /usr/share/wakecup/Info.json root:root 644
expect_mode /usr/share/man/man1/wakecup.1.gz root:root 644
expect_mode /usr/share/man/de/man1/wakecup.1.gz root:root 644
expect_mode /usr/share/man/fr/man1/wakecup.1.gz root:root 644
expect_mode /usr/share/doc/wakecup/copyright root:root 644
expect_mode /usr/share/doc/wakecup/changelog.Debian.gz root:root 644
expect_mode /usr/share/metainfo/io.github.wakecup.metainfo.xml root:root 644
for size in 16 22 24 32 48 64 128 256; do
    expect_mode /usr/share/icons/hicolor/${size}x${size}/apps/io.github.wakecup.png root:root 644
done

echo "-- what the package says about itself"
field() { dpkg-query -W -f="\${$1}" wakecup; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
metainfo=/usr/share/metainfo/io.github.wakecup.metainfo.xml
homepage=$(field Homepage)
[ -n "$homepage" ] && [ "$homepage" = "$(cache WAKECUP_PROJECT_URL)" ] ||
    fail "Homepage is '$homepage', not the project's page $(cache WAKECUP_PROJECT_URL)"
case "$homepage" in https://*) ;; *) fail "Homepage $homepage is not an https address" ;; esac
grep -qF "<url type=\"homepage\">$homepage</url>" "$metainfo" ||
    fail "the AppStream metadata names another home page than $homepage"
grep -qxF "Source: $homepage" /usr/share/doc/wakecup/copyright ||
    fail "the copyright file names another source than $homepage"
# A project address: of the domain the AppStream id names (io.github.wakecup: wakecup.github.io),
# the same in the copyright file, no placeholder.
maintainer=$(field Maintainer)
[[ "$maintainer" =~ ^[^\<\>]+\ \<[^@\ ]+@([a-z0-9.-]+\.[a-z]+)\>$ ]] ||
    fail "Maintainer '$maintainer' is not 'Name <address>'"
mail_domain=${BASH_REMATCH[1]}
case "$mail_domain" in
    *example* | *invalid | *localhost | *.test | *noreply*) fail "Maintainer '$maintainer' is a placeholder" ;;
esac
reversed=$(echo "$mail_domain" | awk -F. '{ for (i = NF; i > 0; i--) printf "%s%s", $i, (i > 1 ? "." : "") }')
grep -qF "<id>$reversed</id>" "$metainfo" ||
    fail "Maintainer's domain $mail_domain is not the project's (AppStream id $reversed)"
grep -qxF "Upstream-Contact: $maintainer" /usr/share/doc/wakecup/copyright ||
    fail "the copyright file names another contact than $maintainer"
# Depends: what every run needs; the closed-lid mode's helpers only recommended.
depends=$(field Depends)
recommends=$(field Recommends)
for tool in sudo pkexec systemd; do
    echo "$depends" | grep -qE "(^|[ ,|])$tool( |,|$)" && fail "Depends names $tool: $depends"
    echo "$recommends" | grep -qE "(^|[ ,|])$tool( |,|$)" || fail "Recommends lacks $tool: $recommends"
done
echo "-- desktop entries and AppStream metadata"
for entry in /usr/share/applications/io.github.wakecup.desktop \
    /etc/xdg/autostart/io.github.wakecup.desktop; do
    problems=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry: $problems"
    [ -z "$problems" ] || fail "desktop-file-validate $entry: $problems"
done
# Pedantic and with no remark at all, not even an informative one.
remarks=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
    fail "the installed AppStream metadata does not validate: $remarks"
echo "$remarks" | grep -qE '^[EWIP]:' && fail "appstreamcli has remarks: $remarks"

echo "-- the icon loads"
# Qt reads the installed SVG with the image plugin of the package the program depends on, as the
# program does through its icon theme (wakecup-icon of the same build, with the same Qt).
svg_plugin_package=$(echo "$depends" | tr ',' '\n' | grep -oE 'libqt6svg6|qt6-svg-plugins' | head -n1)
[ -n "$svg_plugin_package" ] || fail "Depends names no Qt SVG image plugin: $depends"
dpkg -L "$svg_plugin_package" | grep -q '/imageformats/libqsvg\.so$' ||
    fail "$svg_plugin_package does not ship Qt's SVG image plugin"
rendered=$(mktemp --suffix=.png)
QT_QPA_PLATFORM=offscreen "$build/src/tools/icon/wakecup-icon" app-icon \
    /usr/share/icons/hicolor/scalable/apps/io.github.wakecup.svg 64 "$rendered" ||
    fail "Qt cannot read the installed SVG icon"
/usr/bin/python3 - "$rendered" /usr/share/icons/hicolor/*x*/apps/io.github.wakecup.png <<'PY' ||
import struct, sys
for path in sys.argv[1:]:
    with open(path, "rb") as png:
        head = png.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    width, height = struct.unpack(">II", head[16:24])
    expected = 64 if path == sys.argv[1] else int(path.split("/")[-3].split("x")[0])
    assert (width, height) == (expected, expected), f"{path} is {width}x{height}, not {expected}"
PY
    fail "an icon file has the wrong size"
rm -f "$rendered"
version=$(sed -n 's/^project(wakecup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Built for this release: Debian 12's build is VERSION-1~deb12 and subscribes to bookworm.
. /etc/os-release
[ "$(dpkg-query -W -f='${Version}' wakecup)" = "$version-1~deb$VERSION_ID" ] ||
    fail "the package's version is not project()'s $version for Debian $VERSION_ID"
zcat /usr/share/doc/wakecup/changelog.Debian.gz | head -n1 | grep -q " $VERSION_CODENAME;" ||
    fail "the package's changelog does not name $VERSION_CODENAME"
[ "$(/usr/bin/wakecup --version)" = "wakecup $version" ] || fail "wakecup --version disagrees"
# Built with no repository address: no source entry and no key.
[ ! -e /etc/apt/sources.list.d/wakecup.sources ] || fail "a source entry was installed"
# Nothing the package installs may be writable by anyone but root.
while IFS= read -r path; do
    [ -e "$path" ] || continue
    owner=$(stat -c '%U' "$path")
    mode=$(stat -c '%a' "$path")
    [ "$owner" = root ] || fail "$path is owned by $owner"
    [ $((0$mode & 022)) -eq 0 ] || fail "$path is group- or world-writable ($mode)"
done <<<"$installed_files"
grep -q "^/etc/xdg/autostart/io.github.wakecup.desktop$" /var/lib/dpkg/info/wakecup.conffiles ||
    fail "the autostart entry is not a configuration file"
# The program looks for its helper under its configured prefix (system_services_test), so the
# package must be built for /usr.
grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build/CMakeCache.txt" ||
    fail "the package was not built for the /usr prefix"
# No development tools in the package.
[ ! -e /usr/bin/wakecup-icon ] || fail "wakecup-icon is installed"

echo "-- the installed helper's argument check"
status=0
/usr/libexec/wakecup/wakecup-lid --no-such-option 2>/tmp/wakecup-helper-usage.$$ || status=$?
usage=$(cat /tmp/wakecup-helper-usage.$$)
rm -f /tmp/wakecup-helper-usage.$$
[ "$status" -eq 2 ] || fail "bad arguments: exit status $status, expected 2"
echo "$usage" | grep -qi usage || fail "bad arguments: no usage on standard error: $usage"

echo "-- purge"
# What the program sets up while it runs: the rule (as its installer writes it) and a lid
# drop-in left by a session that did not end cleanly.
printf '%s' "#$(id -u nobody) ALL=(root) NOPASSWD: /usr/libexec/wakecup/wakecup-lid restore" \
    >/etc/sudoers.d/wakecup-lid-$(id -u nobody)
chmod 0440 /etc/sudoers.d/wakecup-lid-$(id -u nobody)
made_dropin_dir=
if [ ! -d /run/systemd/logind.conf.d ]; then
    mkdir -p /run/systemd/logind.conf.d
    made_dropin_dir=1
fi
printf '[Login]\nHandleLidSwitch=ignore\n' >/run/systemd/logind.conf.d/90-wakecup-lid.conf
DEBIAN_FRONTEND=noninteractive apt-get purge -y wakecup
dpkg-query -W -f='${Status}' wakecup 2>/dev/null | grep -q "installed" && fail "still installed"
while IFS= read -r path; do
    case "$path" in
        /. | /etc | /etc/xdg | /etc/xdg/autostart | /usr | /usr/bin | /usr/libexec | /usr/share | \
            /usr/share/applications | /usr/share/doc | /usr/share/icons | /usr/share/icons/* | \
            /usr/share/man | /usr/share/man/man1 | /usr/share/metainfo | \
            /usr/share/man/de | /usr/share/man/de/man1 | /usr/share/man/fr | /usr/share/man/fr/man1)
            continue ;;  # shared directories
    esac
    [ ! -e "$path" ] || fail "$path is left after purge"
done <<<"$installed_files"
for left in /etc/sudoers.d/wakecup-lid-$(id -u nobody) /run/systemd/logind.conf.d/90-wakecup-lid.conf \
    /var/lib/dpkg/info/wakecup.list; do
    [ ! -e "$left" ] || fail "$left is left after purge"
done
if [ -n "$made_dropin_dir" ]; then
    rmdir /run/systemd/logind.conf.d
fi
echo "test-package: ok"
