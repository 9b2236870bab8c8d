#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy (the repository's .clang-tidy) over every source file under src/, using the
# compile commands of a configured build. Usage: scripts/tidy.sh [BUILD_DIR] (default: build/ci)
# Pinned to clang-tidy 19 (Debian 12 and 13 both ship clang-tidy-19), since each release brings
# checks of its own; CI runs it on Debian 13, whose Qt and library headers are the current ones.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/ci}"
pinned=19
if ! command -v "run-clang-tidy-$pinned" >/dev/null || ! command -v "clang-tidy-$pinned" >/dev/null; then
    echo "clang-tidy: clang-tidy-$pinned is not installed (the check is pinned to it;" \
        "scripts/install-deps.sh installs it)" >&2
    exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "no $build/compile_commands.json: configure first (cmake --preset ci)" >&2
    exit 2
fi
# Qt's moc output and the generated headers must exist for the files that include them; after
# the test command's build this has nothing left to do.
cmake --build "$build" >/dev/null
"run-clang-tidy-$pinned" -clang-tidy-binary "clang-tidy-$pinned" -quiet -p "$build" -j "$(nproc)" "$PWD/src/" > "$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u
    echo "clang-tidy: findings above (full output in $build/clang-tidy.log)" >&2
    exit 1
}
echo "clang-tidy: ok ($("clang-tidy-$pinned" --version | grep -o 'version [0-9.]*'))"
