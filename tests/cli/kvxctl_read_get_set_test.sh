#!/usr/bin/env bash
# kvxctl against kvx-gateway-sim on pseudo-terminals, one part of several that
# run side by side: the scan of a loop of two gateways (addresses 0 and 1),
# named parameters read, and writes.
# Usage: kvxctl_read_get_set_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"

start_gateway_sim loop "$gateway_sim" --devices 2
port=$sim_port

# The loop: both gateways, by address and tag.
expect_status 0 scan --port "$port" --json --quiet
jq -e 'map({address, tag}) == [{"address":0,"tag":"KVX2208"},{"address":1,"tag":"KVX2208"}]
       and .[0].long_address != .[1].long_address and .[0].hart_revision == 7
       and .[0].device_type == "KVX-2208"' "$work/out.txt" >/dev/null ||
  fail "scan: $(cat "$work/out.txt")"
KVX_PORT=$port expect_status 0 scan --first 1 --last 1 --quiet
[[ $(cut -f 1,2 "$work/out.txt") == $'1\tKVX2208' ]] || fail "scan 1..1: $(cat "$work/out.txt")"

# Named parameters, in the order asked for.
expect_status 0 get tag pv.upper --port "$port" --quiet --json --trace "$work/get.trace"
[[ $(sed -n 1p "$work/get.trace") == "# KVX-2208配置软件 2.1 通讯记录" ]] || fail "trace: header"
grep -q '^0 > ok FF FF FF FF FF 02 00 00 00 02 ; 0 读唯一标识$' "$work/get.trace" ||
  fail "trace: the first request"
grep -q '^[0-9]* < ok 86 .* ; 13 读位号、描述、日期 | 响应码 0' "$work/get.trace" ||
  fail "trace: a reply"
jq -e 'map(.key) == ["tag","pv.upper"] and .[0].value == "KVX2208"
       and .[1].value == 100 and .[1].unit == "kPa"' "$work/out.txt" \
  >/dev/null || fail "get: $(cat "$work/out.txt")"
# Only what the keys need: the identification, then the tag's and the
# range's commands (the range's unit comes with it), not the whole read.
# A process value is monitor's: get names the command instead of printing
# nothing.
expect_status 2 get pv.value --port "$port"
grep -q 'pv.value is a process value' "$work/err.txt" || fail "get pv.value: $(cat "$work/err.txt")"
# The identification's own reply to command 13 serves the tag.
requests=$(grep -c '^[0-9]* > ' "$work/get.trace")
((requests <= 5)) || fail "get tag pv.upper: $requests requests"
expect_status 0 get tag --port "$port" --quiet --trace "$work/tag.trace"
requests=$(grep -c '^[0-9]* > ' "$work/tag.trace")
((requests <= 3)) || fail "get tag: $requests requests"

# Writes as the pages write: refusals named with their reason (even with
# --quiet), the status 1, and what the device holds printed afterwards.
expect_status 1 set --port "$port" message=FROM-CLI pv.damping=abc date.day=32 --quiet
grep -qx 'pv.damping: the value "abc" is not a number; not written' "$work/err.txt" ||
  fail "set: damping refusal"
grep -qx 'date.day: the value "32" is out of range; not written' "$work/err.txt" ||
  fail "set: day refusal"
grep -qx $'message\t消息\tFROM-CLI' "$work/out.txt" || fail "set: message $(cat "$work/out.txt")"
expect_status 2 set --port "$port" device_id=1
expect_status 1 set --port "$port" descriptor=JSON-SET pv.damping=abc --json --quiet
jq -e '.end == "completed" and (.parameters | map(.verdict) == ["confirmed", "invalid"])
       and .parameters[0].held == "JSON-SET" and .parameters[0].response_code == 0
       and .parameters[1].wanted == "abc" and .parameters[1].held == null' \
  "$work/out.txt" >/dev/null || fail "set --json: $(cat "$work/out.txt")"
expect_status 0 set --port "$port" modbus.address=17 tag=pt-102 --quiet
grep -qx $'tag\t位号\tPT-102' "$work/out.txt" || fail "set: tag as the device holds it"
# A text and a date part need only what their commands carry: the
# identification's command 13 holds the descriptor and the rest of the date.
expect_status 0 set --port "$port" tag=PT-103 date.day=3 --quiet --trace "$work/set.trace"
requests=$(grep -c '^[0-9]* > ' "$work/set.trace")
((requests <= 7)) || fail "set tag date.day: $requests requests"
expect_status 0 get --port "$port" tag descriptor date.day --json --quiet
jq -e 'map(.value) == ["PT-103", "JSON-SET", 3]' "$work/out.txt" >/dev/null ||
  fail "set tag date.day: the device holds $(cat "$work/out.txt")"
# The process values as JSON lines.
expect_status 0 monitor --port "$port" --count 2 --json --quiet
[[ $(jq -s 'length == 2 and all(.[]; (.pv | type) == "number" and has("loop_current_ma"))' \
  "$work/out.txt") == true ]] || fail "monitor --json: $(cat "$work/out.txt")"
echo "kvxctl read get set: all checks passed"
