# Sourced by each part of kvxctl's program test, kvxctl_PART_test.sh KVXCTL
# KVX-GATEWAY-SIM: the programs from the arguments, the harness's scratch
# folder and simulators, and the steps the parts share. Each part starts its
# own simulators in its own folder, so the parts run side by side.

kvxctl=$1
gateway_sim=$2
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/program_test_harness.sh"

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

# save_changed_configuration PORT FILE: the gateway at poll address 0 on PORT
# given the message, Modbus address and tag that the set checks give it, then
# read into FILE: the configuration the download checks write.
save_changed_configuration() {
  expect_status 0 set --port "$1" message=FROM-CLI modbus.address=17 tag=pt-102 --quiet
  expect_status 0 read --port "$1" -o "$2" --quiet
}
