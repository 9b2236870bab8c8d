#!/usr/bin/env bash
# Builds the Debian package: build/package/wakecup_<version>_<arch>.deb.
# Install it with: sudo apt install ./build/package/wakecup_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Debian's hardening flags; CMake reads CXXFLAGS and LDFLAGS (not CPPFLAGS) on first configure.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="${CPPFLAGS:-} ${CXXFLAGS:-}"
cmake --preset package
cmake --build --preset package -j"$(nproc)"
cpack --preset package
ls build/package/wakecup_*.deb
