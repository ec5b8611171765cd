#!/usr/bin/env bash
# kvxctl against kvx-gateway-sim on pseudo-terminals, one part of several that
# run side by side: a changed gateway saved, and the file downloaded into the
# gateway of a second loop and verified.
# Usage: kvxctl_download_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"

start_gateway_sim changed "$gateway_sim"
port=$sim_port
start_gateway_sim second "$gateway_sim"
second=$sim_port

# The changed gateway saved, then downloaded into the second loop's gateway
# and verified.
save_changed_configuration "$port" "$work/changed.qcf"
expect_status 0 download "$work/changed.qcf" --port "$second" --verify
grep -qx 'kvxctl download: verified, the device holds the file'"'"'s values' "$work/err.txt" ||
  fail "download: not verified"
expect_status 0 get message modbus.address tag --port "$second" --quiet
[[ $(cut -f 3 "$work/out.txt" | paste -sd ,) == FROM-CLI,17,PT-102 ]] ||
  fail "download: $(cat "$work/out.txt")"
echo "kvxctl download: all checks passed"
