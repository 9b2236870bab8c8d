#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with the fuzz preset and runs each one briefly from its seed corpus.
#   FUZZ_SECONDS    time per target (default 20)
#   FUZZ_BUILD_DIR  build directory (default: the preset's build/fuzz)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
targets=(fuzz_base64 fuzz_info_file)

cd "$root"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "${targets[@]}"

declare -A seeds=([fuzz_base64]=base64 [fuzz_info_file]=info_file)
for target in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    artifacts="$build/fuzz-artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    echo "== $target: ${seconds}s"
    # New inputs go to the build tree's corpus; the seeds in the repository stay untouched.
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$root/fuzz/corpus/${seeds[$target]}"; then
        echo "$target found a failure; inputs kept in $artifacts" >&2
        exit 1
    fi
done
echo "all ${#targets[@]} fuzz targets ran without a failure"
