#!/usr/bin/env bash
# kvxctl against kvx-gateway-sim on pseudo-terminals, one part of several that
# run side by side: a changed gateway's file downloaded into both gateways of
# a loop (addresses 0 and 1).
# Usage: kvxctl_loop_download_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"

start_gateway_sim loop "$gateway_sim" --devices 2
port=$sim_port

# Gateway 0 changed as the set checks change it, and saved.
save_changed_configuration "$port" "$work/changed.qcf"

# Into each of two gateways on one loop: both take the file's values and
# keep their own poll addresses.
expect_status 0 download "$work/changed.qcf" --port "$port" --address 0 --address 1 \
  --changed-only --verify --quiet
expect_status 0 scan --port "$port" --quiet
[[ $(cut -f 1,2 "$work/out.txt") == $'0\tPT-102\n1\tPT-102' ]] ||
  fail "download into two gateways: $(cat "$work/out.txt")"
# Gateway 1 now holds the file's configuration: only its identity and poll
# address differ, and they count only with --all.
expect_status 0 diff "$work/changed.qcf" --port "$port" --address 1 --quiet
expect_status 1 diff "$work/changed.qcf" --port "$port" --address 1 --all --json --quiet
jq -e 'map(select(.differs) | .key) | index("poll_address") != null' "$work/out.txt" \
  >/dev/null || fail "diff --all: $(cat "$work/out.txt")"
jq -e '.[] | select(.key == "pv.upper") | (.left | type) == "number" and .left_unit != ""' \
  "$work/out.txt" >/dev/null || fail "diff --json: numbers and units apart"
expect_status 2 get tag --port "$port" --address 0 --address 1
echo "kvxctl loop download: all checks passed"
