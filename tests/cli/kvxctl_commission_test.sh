#!/usr/bin/env bash
# The README's commissioning script, taken from the README itself, against a
# simulated loop of four gateways: each ends with its own tag and the file's
# configuration, verified by the script's diff, with a report.
# Usage: kvxctl_commission_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"
readme=$(dirname "$0")/../../README.md

awk '/^<!-- commissioning script/ { found = 1; next }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$work/commission.sh"
grep -q 'kvxctl download' "$work/commission.sh" || fail "no commissioning script in the README"

start_gateway_sim loop "$gateway_sim" --devices 4
export KVX_PORT=$sim_port
# The panel's file: gateway 0 given a configuration of its own, then read.
expect_status 0 set -a 0 modbus.address=17 pv.damping=2.5 message=PANEL-7 --quiet
expect_status 0 read -a 0 -o "$work/PANEL.qcf" --quiet

mkdir "$work/bin"
ln -s "$kvxctl" "$work/bin/kvxctl"
(cd "$work" && PATH=$work/bin:$PATH sh commission.sh PANEL.qcf) >"$work/script.txt" 2>&1 ||
  fail "the commissioning script failed: $(cat "$work/script.txt")"

for address in 0 1 2 3; do
  tag=PT-10$((address + 1))
  expect_status 0 get -a "$address" tag modbus.address pv.damping message --json --quiet
  jq -e --arg tag "$tag" 'map(.value) == [$tag, 17, 2.5, "PANEL-7"]' "$work/out.txt" \
    >/dev/null || fail "gateway $address: $(cat "$work/out.txt")"
  grep -q "$tag" "$work/$tag.html" || fail "no report of $tag"
done
# A gateway that does not match makes the script's diff fail.
expect_status 0 set -a 2 pv.damping=1.5 --quiet
expect_status 1 diff "$work/PANEL.qcf" -a 2 --set tag=PT-103 --quiet
grep -q '^≠ pv.damping' "$work/out.txt" || fail "diff: the damping not named: $(cat "$work/out.txt")"
echo "kvxctl commission: all checks passed"
