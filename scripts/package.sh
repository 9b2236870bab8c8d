#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package: build/package/wakecup_<version>_<arch>.deb.
# Install it with: sudo apt install ./build/package/wakecup_*.deb
#
# Extra arguments go to CMake, e.g. the APT repository the package subscribes to:
#   scripts/package.sh -DWAKECUP_APT_REPOSITORY=https://... -DWAKECUP_APT_KEY=key.asc
# WAKECUP_SKIP_DEPS=1 leaves out installing the build dependencies (which needs root).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${WAKECUP_SKIP_DEPS:-}" ]; then
    scripts/install-deps.sh
fi
# Debian's hardening flags; CMake reads CXXFLAGS and LDFLAGS (not CPPFLAGS) on first configure.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="${CPPFLAGS:-} ${CXXFLAGS:-}"
cmake --preset package "$@"
cmake --build --preset package -j"$(nproc)"
# One package in the directory: the one of this version.
rm -f build/package/wakecup_*.deb
cpack --preset package
ls build/package/wakecup_*.deb
