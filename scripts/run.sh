#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds wakecup and runs it in the current desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target wakecup
exec build/default/src/app/wakecup "$@"
