#!/usr/bin/env bash
# kvxctl against kvx-gateway-sim on pseudo-terminals, one part of several that
# run side by side: the instrument's registers and coils read through the
# gateway's pass-through tests, an instrument whose floats stand in the order
# 2 3 0 1, and one at a slave address the gateway does not poll.
# Usage: kvxctl_modbus_test.sh KVXCTL KVX-GATEWAY-SIM
set -euo pipefail
source "$(dirname "$0")/kvxctl_test_common.sh"

start_gateway_sim swapped "$gateway_sim" --instrument-order 2301
swapped=$sim_port
start_gateway_sim elsewhere "$gateway_sim" --instrument-address 7
elsewhere=$sim_port
start_gateway_sim mute "$gateway_sim" --instrument-order 2301 --refuse 9:64
mute=$sim_port

# The built-in map publishes 100.0 at 22 and has a gap at 24: every reading
# of the pair, the instrument's value in the order 2 3 0 1 only.
expect_status 1 modbus read 22 --count 3 --port "$swapped" --quiet
grep -qx '    Float 2 3 0 1 (low word first, CDAB)  100' "$work/out.txt" ||
  fail "modbus read: no 100 in the order 2 3 0 1: $(cat "$work/out.txt")"
grep -qx '24  illegal data address' "$work/out.txt" || fail "modbus read: no illegal address at 24"
expect_status 1 modbus read 22 --count 3 --port "$swapped" --quiet --json
[[ $(wc -l <"$work/out.txt") == 3 ]] || fail "modbus read --json: not a line per address"
jq -se '.[0].address == 22 and .[0].outcome == "read" and .[0].hex == "0x0000"
        and .[0].pair.bytes == [0, 0, 66, 200]
        and ([.[0].pair.floats[] | select(.value == 100) | .letters] == ["CDAB"])
        and .[0].pair.floats[3].measurement
        and (.[0].pair.floats[0] | .measurement == false and .doubt == "denormal")
        and .[1].register == 17096 and .[1].pair == null
        and .[2].outcome == "illegal_address" and .[2].text == "illegal data address"
        and .[2].test_status == 5' "$work/out.txt" >/dev/null ||
  fail "modbus read --json: $(cat "$work/out.txt")"

expect_status 0 modbus read 22 --count 2 --port "$swapped" --quiet --csv
[[ $(wc -l <"$work/out.txt") == 3 && $(sed -n 2p "$work/out.txt") == *',100'$'\r' ]] ||
  fail "modbus read --csv: $(cat "$work/out.txt")"

# Coils as bits: the built-in map sets 0 and 2.
expect_status 0 modbus read 0 --count 4 --coils --port "$swapped" --quiet
[[ $(cat "$work/out.txt") == $'0  1\n1  0\n2  1\n3  0' ]] ||
  fail "modbus read --coils: $(cat "$work/out.txt")"

# The gateway polls slave 1; the instrument at 7 never answers it.
expect_status 1 modbus read 20 --count 2 --port "$elsewhere" --quiet --json
jq -se 'length == 2 and all(.[]; .outcome == "timeout" and .text == "timeout"
        and .test_status == 4)' "$work/out.txt" >/dev/null ||
  fail "modbus read at the wrong slave address: $(cat "$work/out.txt")"

# The byte-order finder: device variable 0 (PV) shown in the four orders
# beside the gateway's own (0 1 2 3, marked); given 2 3 0 1, the gateway's PV
# agrees with that reading of the registers.
expect_status 0 modbus order --dv 0 --port "$swapped" --quiet
grep -q '^\* Float 0 1 2 3 (high word first, ABCD)' "$work/out.txt" ||
  fail "modbus order: the gateway's format not marked: $(cat "$work/out.txt")"
expect_status 0 modbus order --dv 0 --apply 2301 --port "$swapped" --quiet
expect_status 0 modbus order --dv 0 --port "$swapped" --quiet
awk '/^\* Float 2 3 0 1 / { register = $NF } /^dv0 over HART: / { pv = $NF }
     END { exit !(register > 0 && pv > 0 && (register - pv) ^ 2 < (0.2 * register) ^ 2) }' \
  "$work/out.txt" || fail "modbus order --apply 2301: the PV is not the register's: $(cat "$work/out.txt")"
# Read as input registers, which the tests cannot read: the gateway decodes
# the pair in each format itself, and its own format (2 3 0 1 by now) is back
# afterwards.
expect_status 0 set dv.function=4:读输入寄存器 --port "$swapped" --quiet
expect_status 0 modbus order --dv 0 --port "$swapped" --quiet
grep -q '^dv0, input registers 0 and 1, decoded by the gateway' "$work/out.txt" ||
  fail "modbus order with function 4: not tried on the gateway: $(cat "$work/out.txt")"
[[ $(grep -c '^[* ] Float ' "$work/out.txt") == 4 ]] ||
  fail "modbus order with function 4: not four formats: $(cat "$work/out.txt")"
grep -q '^\* Float 2 3 0 1 (low word first, CDAB)  [0-9]' "$work/out.txt" ||
  fail "modbus order with function 4: the instrument's order not read right: $(cat "$work/out.txt")"
expect_status 0 get modbus.float_format --port "$swapped" --quiet
grep -q 'Float 2 3 0 1' "$work/out.txt" || fail "modbus order: the gateway's format not put back"
expect_status 0 set dv.function=3:读保持寄存器 --port "$swapped" --quiet
expect_status 2 modbus order --dv 6 --port "$swapped"
expect_status 2 modbus order --dv 0 --apply 2310 --port "$swapped"

# A gateway that never reports its variables over HART (command 9): the
# registers are read, but the order is not claimed found, and with function
# 4 no order is named either.
expect_status 1 modbus order --dv 0 --port "$mute" --quiet
grep -qx 'dv0 over HART: not read: .*' "$work/out.txt" ||
  fail "modbus order without command 9: $(cat "$work/out.txt")"
expect_status 0 set dv.function=4:读输入寄存器 --port "$mute" --quiet
expect_status 1 modbus order --dv 0 --port "$mute" --quiet
grep -q 'only Float' "$work/out.txt" && fail "modbus order without command 9 named an order"

expect_status 2 modbus read 65535 --count 2 --port "$swapped"
expect_status 2 modbus read 0 --coils --discrete --port "$swapped"
expect_status 2 modbus write 0 --port "$swapped"
echo "kvxctl modbus: all checks passed"
