#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running and testing wakecup need, by the names
# of the release it runs on (Debian 12 bookworm, 13 trixie).
# Usage: scripts/install-deps.sh [--run] [--skip-missing]
#   with no option: building, running and the whole test lab (CI, scripts/test.sh)
#   --run: building and running only (scripts/run.sh)
#   --skip-missing: names the packages this release does not have, and installs the others
#   (for trying a release not known here, such as Debian testing).
# Says what it will install first; on a terminal apt-get asks before it goes on.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

with_tests=1
skip_missing=false
for argument in "$@"; do
    case "$argument" in
        --run) with_tests= ;;
        --skip-missing) skip_missing=true ;;
        *)
            echo "usage: scripts/install-deps.sh [--run] [--skip-missing]" >&2
            exit 2
            ;;
    esac
done

packages=(
    # build: compiler, Qt and its translation tools, the libraries the program links
    cmake ninja-build g++ pkg-config python3 gzip
    qt6-base-dev qt6-tools-dev qt6-l10n-tools nlohmann-json3-dev libxext-dev libx11-dev libxcb1-dev
    libsystemd-dev libglib2.0-dev
    # run: Qt's Wayland platform, for Wayland sessions without X11
    qt6-wayland
)
test_packages=(
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format clang-tidy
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
    packagekit packagekit-tools reprepro apt-utils gnupg gpgv appstream desktop-file-utils
    faketime libfaketime iproute2
)

# The format and tidy checks are pinned to one LLVM release, which Debian 12 and 13 both ship.
lint=(clang-format-19 clang-tidy-19)

# Names that differ between releases.
codename="$( . /etc/os-release && echo "${VERSION_CODENAME:-}")"
case "$codename" in
    bookworm)
        packages+=(libqt6svg6)
        test_packages+=(libclang-rt-14-dev policykit-1 kded5 plasma-framework "${lint[@]}")
        ;;
    trixie)
        packages+=(qt6-svg-plugins)
        test_packages+=(libclang-rt-19-dev polkitd pkexec kded6 libplasma6 muffin "${lint[@]}")
        ;;
    # Debian testing, tried by hand (scripts/try-forky.sh): no LLVM 19, so no format check.
    forky)
        packages+=(qt6-svg-plugins)
        test_packages+=(libclang-rt-dev polkitd pkexec kded6 libplasma7 muffin)
        ;;
    *)
        echo "install-deps: Debian '$codename' is not known here; trying the Debian 13 names" >&2
        packages+=(qt6-svg-plugins)
        test_packages+=(libclang-rt-dev polkitd pkexec kded6 libplasma6 muffin)
        ;;
esac
if [ -n "$with_tests" ]; then
    packages+=("${test_packages[@]}")
fi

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
if [ -n "$with_tests" ]; then
    what="building, running and testing wakecup"
else
    what="building and running wakecup"
fi
echo "install-deps: ${#missing[@]} of the ${#packages[@]} packages for $what are missing:"
echo "  ${missing[*]}"
echo "install-deps: apt-get adds what they depend on as well."
# On a terminal apt-get shows everything it will add and asks; elsewhere (CI) it goes ahead.
confirm=()
if [ ! -t 0 ]; then
    confirm=(-y)
fi
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 install \
    "${confirm[@]}" --no-install-recommends "${missing[@]}"
