#!/usr/bin/env bash
# kvxctl against kvx-gateway-sim on pseudo-terminals, one part of several that
# run side by side: usage and lookups, a read saved to a file and the file
# shown offline, the read's trace replayed, what kvxctl refuses or cannot
# reach, Ctrl-C, and the in-process demo gateway. A loop of two gateways
# (addresses 0 and 1) and a second loop with one.
# Usage: kvxctl_files_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"

start_gateway_sim loop "$gateway_sim" --devices 2
port=$sim_port
start_gateway_sim second "$gateway_sim"
second=$sim_port

# Usage and lookups that need no device.
expect_status 0 --help
grep -q '^usage: kvxctl' "$work/out.txt" || fail "--help prints no usage"
# A command's help names its own options, not another command's.
expect_status 0 trim --help
grep -q -- '--measured MA' "$work/out.txt" && ! grep -q -- '--changed-only' "$work/out.txt" ||
  fail "trim --help: $(cat "$work/out.txt")"
expect_status 0 help trim
grep -q -- '--measured MA' "$work/out.txt" || fail "help trim: $(cat "$work/out.txt")"
expect_status 2 help trm
grep -q 'did you mean trim?' "$work/err.txt" || fail "help: no suggestion"
expect_status 2
[[ ! -s "$work/out.txt" ]] && grep -q '^usage: kvxctl' "$work/err.txt" ||
  fail "usage without a command belongs on standard error"
expect_status 2 frobnicate
expect_status 2 read --address 16 --port "$port"
expect_status 2 get no.such.key --port "$port"
# Slips get a suggestion; options take --name=VALUE and short forms, and --
# ends them.
expect_status 2 reed --port "$port"
grep -q 'did you mean read?' "$work/err.txt" || fail "no suggestion for a command"
expect_status 2 read --adress 1 --port "$port"
grep -q 'did you mean --address?' "$work/err.txt" || fail "no suggestion for an option"
expect_status 2 get pv.uper --port "$port"
grep -q 'did you mean pv.upper?' "$work/err.txt" || fail "no suggestion for a key"
expect_status 2 get tag --json=yes --port "$port"
expect_status 0 get tag -p "$port" -a 1 -j -q
jq -e '.[0].key == "tag"' "$work/out.txt" >/dev/null || fail "short options: $(cat "$work/out.txt")"
expect_status 0 get --port="$port" --address=1 --quiet -- tag
[[ $(cut -f 1 "$work/out.txt") == tag ]] || fail "--name=VALUE and --: $(cat "$work/out.txt")"
expect_status 0 params --json
jq -e 'length > 90 and (map(.key) | unique | length) == length' "$work/out.txt" >/dev/null ||
  fail "params: keys missing or not unique"
jq -e '.[] | select(.key == "tag") | .writable == true and .label == "位号" and .max_length == 8' \
  "$work/out.txt" >/dev/null || fail "params: tag"
jq -e '.[] | select(.key == "modbus.parity") | .items == ["无","奇校验","偶校验"]' "$work/out.txt" \
  >/dev/null || fail "params: list items"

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
# "-" is standard input where a file is read, standard output where one is
# written, and then standard output holds the file alone.
"$kvxctl" show - --quiet <"$work/gateway.qcf" >"$work/out.txt" || fail "show -: exited $?"
cmp -s "$work/read.txt" "$work/out.txt" || fail "show - prints otherwise than show FILE"
"$kvxctl" read --port "$port" --address 1 -o - --quiet >"$work/stdout.qcf" ||
  fail "read -o -: exited $?"
cmp -s "$work/gateway.qcf" "$work/stdout.qcf" || fail "read -o -: not the file read -o FILE saves"
cat "$work/gateway.qcf" | "$kvxctl" diff - "$work/gateway.qcf" --quiet >/dev/null ||
  fail "diff - FILE: a file piped in differs from itself"
"$kvxctl" report - -o - --quiet <"$work/gateway.qcf" >"$work/report.html" &&
  grep -q '</html>' "$work/report.html" || fail "report - -o -: no report on standard output"
[[ ! -e ./- && ! -e "$work/-" ]] || fail "a file named '-' was made"
# A NaN where pv.upper's float is (offset 16 + 187 + 204) is still JSON.
cp "$work/gateway.qcf" "$work/nan.qcf"
printf '\x00\x00\xc0\x7f' | dd of="$work/nan.qcf" bs=1 seek=407 conv=notrunc 2>/dev/null
expect_status 0 show "$work/nan.qcf" --json --quiet
jq -e '.[] | select(.key == "pv.upper") | .value == null' "$work/out.txt" >/dev/null ||
  fail "show --json: a NaN is no JSON number"

# The read's trace replayed by the simulator: the same read brings the same
# file.
start_gateway_sim replayed "$gateway_sim" --replay "$work/read.trace"
replayed=$sim_port
expect_status 0 read --port "$replayed" --address 1 -o "$work/replayed.qcf" --quiet
cmp -s "$work/gateway.qcf" "$work/replayed.qcf" || fail "replay: another file"

# No device at the address, no port, a file that is not one.
expect_status 3 read --port "$port" --address 7 --quiet
grep -q 'no device answers at poll address 7' "$work/err.txt" || fail "read 7: no reason given"
expect_status 3 read --port "$work/no-such-port" --quiet
expect_status 1 show "$work/no-such.qcf"
grep -q "cannot open $work/no-such.qcf: No such file or directory" "$work/err.txt" ||
  fail "show: a missing file not named as missing: $(cat "$work/err.txt")"
mkfifo "$work/pipe.qcf"
expect_status 1 read --port "$port" --address 1 -o "$work/pipe.qcf" --quiet
[[ -p "$work/pipe.qcf" ]] || fail "read -o: a pipe replaced by a plain file"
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
echo "kvxctl files: all checks passed"
