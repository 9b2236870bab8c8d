#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ source differs from what clang-format (the repository's .clang-format) makes of
# it. Fix with: scripts/check-format.sh --fix
# The check is pinned to one clang-format release, since each release formats some constructs
# differently: Debian 12 and 13 both ship clang-format-19 (scripts/install-deps.sh installs it).
# Without it the check is skipped (exit 77), saying so.
set -euo pipefail
cd "$(dirname "$0")/.."
pinned=19
format="clang-format-$pinned"
if ! command -v "$format" >/dev/null; then
    echo "format: SKIPPED: $format is not installed (the check is pinned to clang-format $pinned;" \
        "scripts/install-deps.sh installs it)" >&2
    exit 77
fi
mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
if [ "${1:-}" = "--fix" ]; then
    "$format" -i "${files[@]}"
    exit 0
fi
"$format" --dry-run -Werror "${files[@]}"
echo "format: ok ($("$format" --version | grep -o 'version [0-9.]*'), ${#files[@]} files)"
