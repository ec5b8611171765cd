#!/usr/bin/env bash
# kvxctl as a program against kvx-gateway-sim on a pseudo-terminal (two
# gateways, at addresses 0 and 1), a second loop with one gateway to download
# into, and its in-process demo gateway.
# Usage: kvxctl_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail

kvxctl=$1
gateway_sim=$2
source "$(dirname "$0")/../scripts/program_test_harness.sh"

# Runs kvxctl; its exit status must be $1. A command that hangs is stopped
# after two minutes (status 124).
expect_status() {
  local expected=$1
  shift
  local status=0
  timeout 120 "$kvxctl" "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  if [[ $status != "$expected" ]]; then
    cat "$work/out.txt" "$work/err.txt"
    fail "kvxctl $* exited $status, not $expected"
  fi
}

start_gateway_sim loop "$gateway_sim" --devices 2
port=$sim_port
start_gateway_sim second "$gateway_sim"
second=$sim_port

# Usage and lookups that need no device.
expect_status 0 --help
grep -q '^usage: kvxctl' "$work/out.txt" || fail "--help prints no usage"
expect_status 2
expect_status 2 frobnicate
expect_status 2 read --address 16 --port "$port"
expect_status 2 get no.such.key --port "$port"
expect_status 0 params --json
jq -e 'length > 90 and (map(.key) | unique | length) == length' "$work/out.txt" >/dev/null ||
  fail "params: keys missing or not unique"
jq -e '.[] | select(.key == "tag") | .writable == true and .label == "位号" and .max_length == 8' \
  "$work/out.txt" >/dev/null || fail "params: tag"
jq -e '.[] | select(.key == "modbus.parity") | .items == ["无","奇校验","偶校验"]' "$work/out.txt" \
  >/dev/null || fail "params: list items"

# The loop: both gateways, by address and tag.
expect_status 0 scan --port "$port" --json --quiet
jq -e 'map({address, tag}) == [{"address":0,"tag":"KVX2208"},{"address":1,"tag":"KVX2208"}]
       and .[0].long_address != .[1].long_address and .[0].hart_revision == 7
       and .[0].device_type == "KVX-2208"' "$work/out.txt" >/dev/null ||
  fail "scan: $(cat "$work/out.txt")"
KVX_PORT=$port expect_status 0 scan --first 1 --last 1 --quiet
[[ $(cut -f 1,2 "$work/out.txt") == $'1\tKVX2208' ]] || fail "scan 1..1: $(cat "$work/out.txt")"

# A read saved to a file, and the file shown offline: the same parameters.
expect_status 0 read --port "$port" --address 1 -o "$work/gateway.qcf" --trace "$work/read.trace"
cp "$work/out.txt" "$work/read.txt"
grep -qx '参数读取完成' "$work/err.txt" || fail "read: no end of the read on standard error"
[[ $(stat -c %s "$work/gateway.qcf") == 512 ]] || fail "read -o: not a 512-byte file"
expect_status 0 show "$work/gateway.qcf" --quiet
cmp -s "$work/read.txt" "$work/out.txt" || fail "show prints otherwise than read"
grep -qx $'pv.upper\t量程上限\t100.000000 kPa' "$work/out.txt" || fail "show: pv.upper"
expect_status 0 show "$work/gateway.qcf" --json --quiet
jq -e '.[] | select(.key == "pv.upper") | .value == 100 and .unit == "kPa"' "$work/out.txt" \
  >/dev/null || fail "show --json: pv.upper"
jq -e '.[] | select(.key == "modbus.baud") | .value == "9600" and .code == 3' "$work/out.txt" \
  >/dev/null || fail "show --json: modbus.baud"

# The read's trace replayed by the simulator: the same read brings the same
# file.
start_gateway_sim replayed "$gateway_sim" --replay "$work/read.trace"
replayed=$sim_port
expect_status 0 read --port "$replayed" --address 1 -o "$work/replayed.qcf" --quiet
cmp -s "$work/gateway.qcf" "$work/replayed.qcf" || fail "replay: another file"

# Named parameters, in the order asked for.
expect_status 0 get tag pv.upper --port "$port" --quiet --json --trace "$work/get.trace"
[[ $(sed -n 1p "$work/get.trace") == "# KVX-2208配置软件 2.1 通讯记录" ]] || fail "trace: header"
grep -q '^0 > ok FF FF FF FF FF 02 00 00 00 02 ; 0 Read Unique Identifier$' "$work/get.trace" ||
  fail "trace: the first request"
grep -q '^[0-9]* < ok 86 .* ; 13 Read Tag, Descriptor, Date | 响应码 0' "$work/get.trace" ||
  fail "trace: a reply"
jq -e 'map(.key) == ["tag","pv.upper"] and .[0].value == "KVX2208"' "$work/out.txt" \
  >/dev/null || fail "get: $(cat "$work/out.txt")"

# Writes as the pages write: refusals named with their reason (even with
# --quiet), the status 1, and what the device holds printed afterwards.
expect_status 1 set --port "$port" message=FROM-CLI pv.damping=abc date.day=32 --quiet
grep -qx '阻尼：输入的值“abc”不是数字，未写入' "$work/err.txt" || fail "set: damping refusal"
grep -qx '日：输入的值“32”超出范围，未写入' "$work/err.txt" || fail "set: day refusal"
grep -qx $'message\t消息\tFROM-CLI' "$work/out.txt" || fail "set: message $(cat "$work/out.txt")"
expect_status 2 set --port "$port" device_id=1
expect_status 0 set --port "$port" modbus.address=17 tag=pt-102 --quiet
grep -qx $'tag\t位号\tPT-102' "$work/out.txt" || fail "set: tag as the device holds it"

# The changed gateway saved, then downloaded into the second loop's gateway
# and verified.
expect_status 0 read --port "$port" -o "$work/changed.qcf" --quiet
expect_status 0 download "$work/changed.qcf" --port "$second" --verify
grep -qx 'kvxctl download: verified, the device holds the file'"'"'s values' "$work/err.txt" ||
  fail "download: not verified"
expect_status 0 get message modbus.address tag --port "$second" --quiet
[[ $(cut -f 3 "$work/out.txt" | paste -sd ,) == FROM-CLI,17,PT-102 ]] ||
  fail "download: $(cat "$work/out.txt")"

# Only what differs: two parameters changed on the second gateway, two
# written back.
expect_status 0 set --port "$second" message=OTHER descriptor=OTHERD --quiet
expect_status 1 diff "$work/changed.qcf" --port "$second" --json --quiet
jq -e 'map(select(.differs and .writable) | .key) == ["message", "descriptor"]' \
  "$work/out.txt" >/dev/null || fail "diff: $(cat "$work/out.txt")"
jq -e '.[] | select(.key == "message") | .left == "FROM-CLI" and .right == "OTHER"' \
  "$work/out.txt" >/dev/null || fail "diff: the sides"
expect_status 0 download "$work/changed.qcf" --port "$second" --changed-only --quiet
grep -qx 'kvxctl download: 2 parameter(s) differed, 参数写入全部成功，已回读确认（2 项）, 4 transaction(s) with the read-back' \
  "$work/err.txt" || fail "download --changed-only: $(cat "$work/err.txt")"
expect_status 0 diff "$work/changed.qcf" "$work/changed.qcf" --quiet
expect_status 1 diff "$work/changed.qcf" "$work/gateway.qcf" --quiet
grep -q $'^≠ tag\t位号\tPT-102\tKVX2208$' "$work/out.txt" || fail "diff of two files: tag"
expect_status 0 report "$work/changed.qcf" -o "$work/report.html" --quiet
grep -q '<td>位号</td><td>PT-102</td>' "$work/report.html" || fail "report: no tag"
expect_status 0 get message descriptor --port "$second" --quiet
[[ $(cut -f 3 "$work/out.txt" | paste -sd ,) == FROM-CLI,"HART GATEWAY" ]] ||
  fail "download --changed-only: $(cat "$work/out.txt")"

# Into each of two gateways on one loop: both take the file's values and
# keep their own poll addresses.
expect_status 0 download "$work/changed.qcf" --port "$port" --address 0 --address 1 \
  --changed-only --verify --quiet
expect_status 0 scan --port "$port" --quiet
[[ $(cut -f 1,2 "$work/out.txt") == $'0\tPT-102\n1\tPT-102' ]] ||
  fail "download into two gateways: $(cat "$work/out.txt")"
expect_status 2 get tag --port "$port" --address 0 --address 1

# The process values, a loop test and its refusal, the PV zero.
expect_status 0 monitor --port "$second" --count 2 --quiet
[[ $(head -n 1 "$work/out.txt") == time_ms,pv,sv,tv,qv,loop_current_ma,percent_of_range ]] ||
  fail "monitor: header"
[[ $(wc -l <"$work/out.txt") == 3 ]] || fail "monitor: not two lines of values"
expect_status 0 loop-test 12 --port "$second" --quiet
expect_status 0 monitor --port "$second" --count 1 --quiet
[[ $(tail -n 1 "$work/out.txt" | cut -d , -f 6) == 12 ]] || fail "loop-test: $(cat "$work/out.txt")"
expect_status 0 loop-test --exit --port "$second" --quiet
expect_status 1 loop-test 25 --port "$second" --quiet
grep -q '设备拒绝（响应码 3' "$work/err.txt" || fail "loop-test 25: no reason"
expect_status 0 zero --port "$second" --quiet

# A trim leaves the output fixed at its point for the next reading; a
# reading the device refuses ends it and returns the loop to normal.
expect_status 0 trim 20 --measured 20.3 --port "$second" --quiet
expect_status 0 monitor --port "$second" --count 1 --quiet
[[ $(tail -n 1 "$work/out.txt" | cut -d , -f 6) == 20 ]] || fail "trim: $(cat "$work/out.txt")"
expect_status 1 trim 4 --measured 9 --port "$second" --quiet
grep -q '设备拒绝（响应码' "$work/err.txt" || fail "trim 4 --measured 9: no reason"
expect_status 0 trim 12 --measured 12.2 --port "$second" --quiet
expect_status 0 loop-test --exit --port "$second" --quiet
expect_status 2 trim 5 --measured 5 --port "$second"

# No device at the address, no port, a file that is not one.
expect_status 3 read --port "$port" --address 7 --quiet
grep -q 'no device answers at poll address 7' "$work/err.txt" || fail "read 7: no reason given"
expect_status 3 read --port "$work/no-such-port" --quiet
head -c 100 "$work/gateway.qcf" >"$work/short.qcf"
expect_status 1 show "$work/short.qcf"
grep -q '只有 100 字节' "$work/err.txt" || fail "show: a short file refused without its size"

# Ctrl-C in the middle of a read: stopped within a transaction or two, 130.
"$kvxctl" read --port "$second" --quiet >/dev/null 2>"$work/err.txt" &
reader=$!
sleep 2
kill -INT "$reader"
status=0
timeout 5 tail --pid="$reader" -f /dev/null || fail "read: still running 5 s after Ctrl-C"
wait "$reader" || status=$?
[[ $status == 130 ]] || fail "read: Ctrl-C exited $status, not 130"
grep -qx 'kvxctl: interrupted' "$work/err.txt" || fail "read: Ctrl-C not reported"

# The in-process demo gateway.
expect_status 0 get tag --demo --quiet
[[ $(cat "$work/out.txt") == $'tag\t位号\tKVX2208' ]] || fail "demo: $(cat "$work/out.txt")"
echo "kvxctl: all checks passed"
