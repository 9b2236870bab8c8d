#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy (the repository's .clang-tidy) over every source file under src/, using the
# compile commands of a configured build. Usage: scripts/tidy.sh [BUILD_DIR] (default: build/ci)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/ci}"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "no $build/compile_commands.json: configure first (cmake --preset ci)" >&2
    exit 2
fi
# Qt's moc output and the generated headers must exist for the files that include them; after
# the test command's build this has nothing left to do.
cmake --build "$build" >/dev/null
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$PWD/src/" > "$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u
    echo "clang-tidy: findings above (full output in $build/clang-tidy.log)" >&2
    exit 1
}
echo "clang-tidy: ok"
