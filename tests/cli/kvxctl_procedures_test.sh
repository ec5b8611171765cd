#!/usr/bin/env bash
# kvxctl against kvx-gateway-sim on pseudo-terminals, one part of several that
# run side by side: the process values, the loop test, the PV zero and the
# trim, on the second loop's one gateway.
# Usage: kvxctl_procedures_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"

start_gateway_sim second "$gateway_sim"
second=$sim_port

# The process values, a loop test and its refusal, the PV zero.
expect_status 0 monitor --port "$second" --count 2 --quiet
[[ $(head -n 1 "$work/out.txt") == time_ms,pv,sv,tv,qv,loop_current_ma,percent_of_range ]] ||
  fail "monitor: header"
[[ $(wc -l <"$work/out.txt") == 3 ]] || fail "monitor: not two lines of values"
expect_status 0 loop-test 12 --port "$second" --quiet
grep -q 'warning: the loop current will be fixed at 12.000 mA' "$work/err.txt" ||
  fail "loop-test 12: no warning before the current is fixed"
expect_status 0 monitor --port "$second" --count 1 --quiet
[[ $(tail -n 1 "$work/out.txt" | cut -d , -f 6) == 12 ]] || fail "loop-test: $(cat "$work/out.txt")"
expect_status 0 loop-test --exit --port "$second" --quiet
expect_status 1 loop-test 25 --port "$second" --quiet --json
grep -q 'refused by the device (response code 3: passed parameter too large)' "$work/err.txt" ||
  fail "loop-test 25: no reason"
jq -e '.procedure == "loop-test" and .command == 40 and .carried_out == false
       and .response_code == 3' "$work/out.txt" >/dev/null ||
  fail "loop-test --json: $(cat "$work/out.txt")"
expect_status 0 zero --port "$second" --quiet

# A trim leaves the output fixed at its point for the next reading; a
# reading the device refuses ends it and returns the loop to normal.
expect_status 0 trim 20 --measured 20.3 --port "$second" --quiet
expect_status 0 monitor --port "$second" --count 1 --quiet
[[ $(tail -n 1 "$work/out.txt" | cut -d , -f 6) == 20 ]] || fail "trim: $(cat "$work/out.txt")"
expect_status 1 trim 20 --measured 21.5 --port "$second" --quiet
grep -q 'refused by the device (response code' "$work/err.txt" || fail "trim 20 --measured 21.5: no reason"
# A reading far from the point is refused before anything is sent.
expect_status 2 trim 4 --measured 0 --port "$second" --quiet
grep -q 'outside 3.6 to 4.4 mA' "$work/err.txt" || fail "trim 4 --measured 0: no band"
expect_status 0 trim 12 --measured 12.2 --port "$second" --quiet
expect_status 0 loop-test --exit --port "$second" --quiet
expect_status 2 trim 5 --measured 5 --port "$second"
echo "kvxctl procedures: all checks passed"
