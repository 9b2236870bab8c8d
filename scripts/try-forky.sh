#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An early warning from Debian testing ("forky"): makes a forky root (once; kept), installs what
# the project needs there, builds with the ci preset and runs the unit tests, then lists what
# broke: packages the release no longer has, compile errors, failing tests. Run by hand, as root;
# not a CI gate. The root is tried from a clone of this checkout's last commit.
# Usage: scripts/try-forky.sh [ROOT_DIR] (default /var/tmp/wakecup-forky-root)
set -uo pipefail
cd "$(dirname "$0")/.."
root="${1:-/var/tmp/wakecup-forky-root}"
clone="$root-src"
report="$(mktemp -d)"
trap 'rm -rf "$report"' EXIT

scripts/debian-root.sh make forky "$root" || exit 1
rm -rf "$clone"
git clone -q --no-hardlinks "$PWD" "$clone" || exit 1
inside() { "$clone/scripts/debian-root.sh" run "$root" "$@"; }

echo "== forky: packages"
inside scripts/install-deps.sh --skip-missing 2>&1 | tee "$report/deps.log"
echo "== forky: build (ci preset, keeping going past errors)"
inside bash -c 'cmake --preset ci >/dev/null && cmake --build --preset ci -j"$(nproc)" -- -k 0' \
    >"$report/build.log" 2>&1
build=$?
echo "== forky: unit tests"
inside bash -c 'ctest --preset unit -j"$(nproc)" --output-junit junit.xml; \
    /usr/bin/python3 scripts/skipped-tests.py build/ci/junit.xml' 2>&1 | tee "$report/tests.log"

echo
echo "== forky: what broke ($(inside clang --version 2>/dev/null | head -1); Qt $(inside \
    dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null))"
grep -h '^install-deps: not in' "$report/deps.log" || echo "packages: all there"
if [ "$build" -ne 0 ]; then
    echo "build: failed; the errors:"
    grep -E 'error:|warning:' "$report/build.log" | sed 's|^/src/||' | sort -u | head -50
else
    echo "build: ok"
fi
grep -E 'tests passed|^\s+[0-9]+ - .*\((Failed|Not Run|Timeout|SEGFAULT|Subprocess aborted)\)' \
    "$report/tests.log" || echo "tests: no results (see the build)"
echo "(the root and its clone stay in $root and $clone)"
