#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the real xfce4-power-manager tests where /run/systemd/seats exists, which is how the power
# manager tells that logind runs: in a private mount namespace with its own /run/systemd when the
# machine has none (elsewhere the program's own run already covers them). Exit 77 (skipped) when that cannot be arranged.
set -eu
program=$1

if [ -d /run/systemd/seats ] && [ -z "${WAKECUP_XFPM_NAMESPACE:-}" ]; then
    echo "skipped: logind counts as running here, so system_lid_switch_test ran these already"
    exit 77
fi
if [ -z "${WAKECUP_XFPM_NAMESPACE:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "skipped: needs root for a mount namespace"; exit 77; }
    unshare -m --propagation private true 2>/dev/null || { echo "skipped: no mount namespace"; exit 77; }
    WAKECUP_XFPM_NAMESPACE=1 exec unshare -m --propagation private /bin/sh "$0" "$@"
fi
mkdir -p /run/systemd 2>/dev/null || true
mount -t tmpfs tmpfs /run/systemd
mkdir /run/systemd/seats
exec "$program" --gtest_filter='RealXfcePowerManagerTest.*'
