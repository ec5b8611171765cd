#!/usr/bin/env bash
# kvxctl as a program against kvx-gateway-sim on a pseudo-terminal (two
# gateways, at addresses 0 and 1) and against its in-process demo gateway.
# Usage: kvxctl_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail

kvxctl=$1
gateway_sim=$2
work=$(mktemp -d)
sim_pid=
cleanup() {
  if [[ -n $sim_pid ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

# Runs kvxctl; its exit status must be $1.
expect_status() {
  local expected=$1
  shift
  local status=0
  "$kvxctl" "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  if [[ $status != "$expected" ]]; then
    cat "$work/out.txt" "$work/err.txt"
    fail "kvxctl $* exited $status, not $expected"
  fi
}

"$gateway_sim" --devices 2 >"$work/sim.txt" 2>/dev/null &
sim_pid=$!
for _ in $(seq 100); do
  [[ -s $work/sim.txt ]] && break
  sleep 0.05
done
port=$(head -n 1 "$work/sim.txt")
[[ $port == /dev/* ]] || fail "kvx-gateway-sim printed no port"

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
jq -e '.[] | select(.key == "tag") | .writable == true and .label == "位号"' "$work/out.txt" \
  >/dev/null || fail "params: tag"

# The loop: both gateways, by address and tag.
expect_status 0 scan --port "$port" --json --quiet
jq -e '. == [{"address":0,"tag":"KVX2208"},{"address":1,"tag":"KVX2208"}]' "$work/out.txt" \
  >/dev/null || fail "scan: $(cat "$work/out.txt")"
KVX_PORT=$port expect_status 0 scan --first 1 --last 1 --quiet
[[ $(cat "$work/out.txt") == $'1\tKVX2208' ]] || fail "scan 1..1: $(cat "$work/out.txt")"

# A read saved to a file, and the file shown offline: the same parameters.
expect_status 0 read --port "$port" --address 1 -o "$work/gateway.qcf"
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

# Named parameters, in the order asked for.
expect_status 0 get tag pv.upper --port "$port" --quiet --json
jq -e 'map(.key) == ["tag","pv.upper"] and .[0].value == "KVX2208"' "$work/out.txt" \
  >/dev/null || fail "get: $(cat "$work/out.txt")"

# No device at the address, no port, a file that is not one.
expect_status 3 read --port "$port" --address 7 --quiet
grep -q 'no device answers at poll address 7' "$work/err.txt" || fail "read 7: no reason given"
expect_status 3 read --port "$work/no-such-port" --quiet
head -c 100 "$work/gateway.qcf" >"$work/short.qcf"
expect_status 1 show "$work/short.qcf"
grep -q '只有 100 字节' "$work/err.txt" || fail "show: a short file refused without its size"

# The in-process demo gateway.
expect_status 0 get tag --demo --quiet
[[ $(cat "$work/out.txt") == $'tag\t位号\tKVX2208' ]] || fail "demo: $(cat "$work/out.txt")"
echo "kvxctl: all checks passed"
