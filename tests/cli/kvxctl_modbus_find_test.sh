#!/usr/bin/env bash
# kvxctl modbus find against kvx-gateway-sim on pseudo-terminals, one part of
# several that run side by side: an instrument at another slave address and
# parity than the gateway polls with is found, the gateway's own settings
# put back (or kept with --keep, on a line that corrupts replies now and
# then), a search that finds nothing, and refused options.
# Usage: kvxctl_modbus_find_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"

start_gateway_sim wrong "$gateway_sim" --instrument-address 3 --instrument-serial 9600,even,1
wrong=$sim_port
start_gateway_sim noisy "$gateway_sim" --instrument-address 3 --instrument-serial 9600,even,1 \
  --bad-checksum-every 5
noisy=$sim_port

# Slave 1 without parity and with, then 2 and 3 without, then 2 and 3 with
# even parity: the sixth try, the last, finds it.
expect_status 0 modbus find --register 0 --addresses 1-3 --parity none,even --port "$wrong" --json
jq -e '.end == "found" and .found == {address: 3, baud: 9600, parity: "even", stop_bits: 1}
       and .answer == "answered" and .tries == 6 and .candidates == 6
       and .original.address == 1 and .original.parity == "none"
       and .settings == "restored" and .line_time_ms > 0' "$work/out.txt" >/dev/null ||
  fail "modbus find: $(cat "$work/out.txt")"
grep -q '^trying 6/6: address 3, 9600 baud, even parity, 1 stop bit' "$work/err.txt" ||
  fail "modbus find: no progress on standard error: $(cat "$work/err.txt")"
expect_status 0 get modbus.address modbus.parity --port "$wrong" --quiet --json
jq -e '.[0].value == 1 and .[1].code == 0' "$work/out.txt" >/dev/null ||
  fail "modbus find: the gateway's settings not put back: $(cat "$work/out.txt")"

# A register the instrument lacks answers with an exception: found all the
# same, kept; the corrupted replies are asked again.
expect_status 0 modbus find --register 60000 --addresses 3 --parity even --keep \
  --port "$noisy" --quiet
grep -q '^instrument found: address 3, 9600 baud, even parity, 1 stop bit (it answered register 60000 with exception 2' \
  "$work/out.txt" || fail "modbus find --keep: $(cat "$work/out.txt")"
expect_status 0 get modbus.address modbus.parity --port "$noisy" --quiet --json
jq -e '.[0].value == 3 and .[1].code == 2' "$work/out.txt" >/dev/null ||
  fail "modbus find --keep: the settings found not kept: $(cat "$work/out.txt")"

# Nothing at 10 and 11: exit status 1, the kept settings are the ones put back.
expect_status 1 modbus find --register 0 --addresses 10-11 --port "$noisy" --json --quiet
jq -e '.end == "not_found" and .found == null and .tries == 2 and .settings == "restored"
       and .original.address == 3' "$work/out.txt" >/dev/null ||
  fail "modbus find, nothing found: $(cat "$work/out.txt")"

expect_status 2 modbus find --port "$wrong"
expect_status 2 modbus find --register 0 --addresses 0-5 --port "$wrong"
expect_status 2 modbus find --register 0 --addresses 9-2 --port "$wrong"
expect_status 2 modbus find --register 0 --parity mark --port "$wrong"
expect_status 2 modbus find --register 0 --serial 9601 --port "$wrong"
expect_status 2 modbus find --register 70000 --port "$wrong"
echo "kvxctl modbus find: all checks passed"
