#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package for the release this runs on, in build/package-CODENAME:
# wakecup_<version>-1~deb<N>_<arch>.deb (Debian N), subscribed to that release's suite.
# Install it with: sudo apt install "./$(scripts/package.sh --path)"
#
#   scripts/package.sh [CMAKE ARGUMENTS...]   builds it; the last line printed is its path
#   scripts/package.sh --path                 prints the path of the package built here, if any
#
# Extra arguments go to CMake, e.g. the APT repository the package subscribes to:
#   scripts/package.sh -DWAKECUP_APT_REPOSITORY=https://... -DWAKECUP_APT_KEY=key.asc
# WAKECUP_SKIP_DEPS=1 leaves out installing the build dependencies (which needs root).
set -euo pipefail
cd "$(dirname "$0")/.."

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { echo "package: /etc/os-release names no VERSION_CODENAME" >&2; exit 1; }
# A tree per release, so that roots of other releases can build from this same checkout.
build=build/package-$codename

if [ "${1:-}" = --path ]; then
    debs=("$build"/wakecup_*.deb)
    [ -e "${debs[0]}" ] || { echo "package: no package in $build" >&2; exit 1; }
    echo "${debs[0]}"
    exit 0
fi

if [ -z "${WAKECUP_SKIP_DEPS:-}" ]; then
    scripts/install-deps.sh
fi
# Debian's hardening flags; CMake reads CXXFLAGS and LDFLAGS (not CPPFLAGS) on first configure.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="${CPPFLAGS:-} ${CXXFLAGS:-}"
cmake --preset package -B "$build" "$@"
cmake --build "$build" -j"$(nproc)"
# One package in the directory: the one of this version.
rm -f "$build"/wakecup_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build"
ls "$build"/wakecup_*.deb
