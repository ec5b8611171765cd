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
# Values of the gateway's own instead of the file's, checked as typed
# values are before anything is sent.
expect_status 0 download "$work/changed.qcf" --port "$second" --set tag=PT-201 \
  --set "long_tag=Pump 201" --set date.day=3 --verify --quiet
expect_status 0 get tag long_tag date.day message --port "$second" --quiet
[[ $(cut -f 3 "$work/out.txt" | paste -sd ,) == "PT-201,Pump 201,3,FROM-CLI" ]] ||
  fail "download --set: $(cat "$work/out.txt")"
expect_status 2 download "$work/changed.qcf" --port "$second" --set tag=MUCH-TOO-LONG
grep -q 'is too long; not written' "$work/err.txt" || fail "download --set: a long tag not refused"
expect_status 2 download "$work/changed.qcf" --port "$second" --set date.month=2 --set date.day=30
expect_status 2 download "$work/changed.qcf" --port "$second" --set poll_address=3
expect_status 0 get tag --port "$second" --quiet
[[ $(cut -f 3 "$work/out.txt") == PT-201 ]] || fail "a refused download sent something"
echo "kvxctl download: all checks passed"
