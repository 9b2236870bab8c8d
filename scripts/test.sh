#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds wakecup with the given CMake preset and runs the whole test suite.
# The default is the "ci" preset: the default build with warnings as errors, as CI builds it.
# Usage: scripts/test.sh [ci|default|asan|tsan] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci}"
shift $(($# > 0 ? 1 : 0))

scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j"$(nproc)"
# ctest names the tests it skipped but not why: the report lists each with the reason it gave.
status=0
ctest --preset "$preset" -j"$(nproc)" --output-junit junit.xml "$@" || status=$?
/usr/bin/python3 scripts/skipped-tests.py "build/$preset/junit.xml" || true
exit "$status"
