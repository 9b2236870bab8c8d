#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running and testing wakecup need, by the names
# of the release it runs on (Debian 12 bookworm, 13 trixie).
# Safe to run again: apt-get skips what is already there.
# Usage: scripts/install-deps.sh [--skip-missing]
#   --skip-missing: names the packages this release does not have, and installs the others
#   (for trying a release not known here, such as Debian testing).
set -euo pipefail
skip_missing=false
[ "${1:-}" = "--skip-missing" ] && skip_missing=true

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev nlohmann-json3-dev libxext-dev libx11-dev libxcb1-dev libsystemd-dev libglib2.0-dev
    # run: Qt's Wayland platform, for Wayland sessions without X11
    qt6-wayland
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format clang-tidy python3
    sudo dbus dbus-x11 python3-dbusmock systemd util-linux
    cinnamon-session xvfb xauth xdotool libglib2.0-bin trayer imagemagick fonts-dejavu-core strace x11-utils
    # the Debian package and its test
    dpkg-dev lintian
    # end to end on real panels, a real power manager and a headless Wayland compositor
    xfce4-panel xfconf xfce4-power-manager lxqt-panel weston
    # the desktops people run, started headless by the desktop end-to-end stage: GNOME Shell with
    # the AppIndicator extension, KDE Plasma 5 with PowerDevil, the MATE and Cinnamon power
    # managers, and the tint2, polybar and sway + waybar panels; dconf for mate-panel recoloured
    gnome-shell gnome-session gnome-shell-extension-appindicator gnome-settings-daemon mutter
    plasma-workspace plasma-desktop powerdevil breeze kde-style-breeze
    mate-power-manager cinnamon-settings-daemon tint2 polybar sway waybar mate-panel grim
    dconf-service dconf-gsettings-backend
    xdg-desktop-portal xdg-desktop-portal-gtk fuse3 python3-gi gir1.2-gtk-3.0
    # the X11 tray icon's tooltip, read over the accessibility bus; a host's own tooltip, read
    # off a screenshot
    at-spi2-core gir1.2-atspi-2.0 tesseract-ocr tesseract-ocr-eng
    # releases and updates: a signed APT repository, PackageKit, AppStream, translations, clocks
    packagekit packagekit-tools reprepro apt-utils gnupg gpgv appstream qt6-l10n-tools qt6-tools-dev
    faketime libfaketime iproute2
)

# The format and tidy checks are pinned to one LLVM release, which Debian 12 and 13 both ship.
lint=(clang-format-19 clang-tidy-19)

# Names that differ between releases.
codename="$( . /etc/os-release && echo "${VERSION_CODENAME:-}")"
case "$codename" in
    bookworm) packages+=(libclang-rt-14-dev policykit-1 kded5 plasma-framework "${lint[@]}") ;;
    trixie) packages+=(libclang-rt-19-dev polkitd pkexec kded6 libplasma6 muffin "${lint[@]}") ;;
    # Debian testing, tried by hand (scripts/try-forky.sh): no LLVM 19, so no format check.
    forky) packages+=(libclang-rt-dev polkitd pkexec kded6 libplasma7 muffin) ;;
    *)
        echo "install-deps: Debian '$codename' is not known here; trying the Debian 13 names" >&2
        packages+=(libclang-rt-dev polkitd pkexec kded6 libplasma6 muffin)
        ;;
esac

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
"${as_root[@]}" apt-get update
if $skip_missing; then
    available=() absent=()
    for p in "${missing[@]}"; do
        if grep -q 'Candidate: [^(]' <<<"$(apt-cache policy "$p" 2>/dev/null)"; then
            available+=("$p")
        else
            absent+=("$p")
        fi
    done
    [ ${#absent[@]} -eq 0 ] || echo "install-deps: not in Debian '$codename': ${absent[*]}"
    missing=("${available[@]}")
    [ ${#missing[@]} -gt 0 ] || exit 0
fi
echo "Installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
