#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running need (not the test lab: scripts/test.sh brings that), builds
# wakecup without its tests and runs it in the current desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --run
cmake --preset run
cmake --build --preset run -j"$(nproc)" --target wakecup
exec build/run/src/app/wakecup "$@"
