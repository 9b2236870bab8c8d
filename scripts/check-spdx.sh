#!/usr/bin/env bash
# Every source file carries the licence line "SPDX-License-Identifier: MIT" in its first lines
# (after a #! line). With --fix, adds the line where it is missing.
#
#   scripts/check-spdx.sh [--fix]
#
# Source files: C++ (.cpp, .h, .h.in), Python, shell, CMake. Exit status 1 lists the files
# without the line.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=
case "${1:-}" in
    --fix) fix=1 ;;
    "") ;;
    *) echo "usage: scripts/check-spdx.sh [--fix]" >&2; exit 2 ;;
esac

tag="SPDX-License-Identifier: MIT"
missing=()
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue  # deleted in the work tree
    case "$file" in
        *.cpp | *.h | *.h.in) comment="//" ;;
        *.py | *.sh | *.cmake | */CMakeLists.txt | CMakeLists.txt) comment="#" ;;
        *) continue ;;
    esac
    if head -n 3 "$file" | grep -q "SPDX-License-Identifier:"; then
        continue
    fi
    if [ -z "$fix" ]; then
        missing+=("$file")
        continue
    fi
    line="$comment $tag"
    if head -n 1 "$file" | grep -q '^#!'; then
        sed -i "1a $line" "$file"
    else
        sed -i "1i $line" "$file"
    fi
done < <(git ls-files -z --cached --others --exclude-standard)

if [ "${#missing[@]}" -gt 0 ]; then
    printf 'spdx: no "%s" line in:\n' "$tag" >&2
    printf '  %s\n' "${missing[@]}" >&2
    echo "spdx: run scripts/check-spdx.sh --fix" >&2
    exit 1
fi
echo "spdx: ok"
