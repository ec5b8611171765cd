#!/usr/bin/env bash
# kvxctl against kvx-gateway-sim on pseudo-terminals, one part of several that
# run side by side: a file against a gateway and against another file, the
# download of only what differs, and the report of a file. One gateway, the
# second loop's.
# Usage: kvxctl_changed_only_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"

start_gateway_sim second "$gateway_sim"
second=$sim_port

# The gateway as it starts saved; then changed as the set checks change it,
# and saved again.
expect_status 0 read --port "$second" -o "$work/gateway.qcf" --quiet
save_changed_configuration "$second" "$work/changed.qcf"

# Only what differs: two parameters changed on the second gateway, two
# written back.
expect_status 0 set --port "$second" message=OTHER descriptor=OTHERD --quiet
expect_status 1 diff "$work/changed.qcf" --port "$second" --json --quiet
jq -e 'map(select(.differs and .writable) | .key) == ["message", "descriptor"]' \
  "$work/out.txt" >/dev/null || fail "diff: $(cat "$work/out.txt")"
jq -e '.[] | select(.key == "message") | .left == "FROM-CLI" and .right == "OTHER"' \
  "$work/out.txt" >/dev/null || fail "diff: the sides"
expect_status 0 download "$work/changed.qcf" --port "$second" --changed-only --quiet
[[ ! -s "$work/err.txt" ]] || fail "download --quiet: $(cat "$work/err.txt")"
expect_status 0 set --port "$second" message=OTHER descriptor=OTHERD --quiet
expect_status 0 download "$work/changed.qcf" --port "$second" --changed-only
grep -qx 'kvxctl download: 2 parameter(s) differed, every value written and read back (2), 4 transaction(s) with the read-back' \
  "$work/err.txt" || fail "download --changed-only: $(cat "$work/err.txt")"
expect_status 0 diff "$work/changed.qcf" "$work/changed.qcf" --quiet
expect_status 1 diff "$work/changed.qcf" "$work/gateway.qcf" --quiet
grep -q $'^≠ tag\t位号\tPT-102\tKVX2208$' "$work/out.txt" || fail "diff of two files: tag"
expect_status 0 report "$work/changed.qcf" -o "$work/report.html" --quiet
grep -q '<td>位号</td><td>PT-102</td>' "$work/report.html" || fail "report: no tag"
# A gateway's report carries its readings at report time, with units.
expect_status 0 report --port "$second" -o "$work/gateway.html" --quiet
grep -q '报告时的读数' "$work/gateway.html" && grep -q '<td>环路电流</td><td>[0-9.]*</td><td>mA</td>' \
  "$work/gateway.html" || fail "report of a gateway: no readings"
expect_status 0 get message descriptor --port "$second" --quiet
[[ $(cut -f 3 "$work/out.txt" | paste -sd ,) == FROM-CLI,"HART GATEWAY" ]] ||
  fail "download --changed-only: $(cat "$work/out.txt")"
echo "kvxctl changed only: all checks passed"
