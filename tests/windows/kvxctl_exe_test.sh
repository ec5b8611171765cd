#!/usr/bin/env bash
# kvxctl.exe under Wine against the Linux kvx-gateway-sim on a pseudo-terminal
# that Wine serves as COM43, beside the native kvxctl on the same terminal:
# the same requests in the same order, the same configuration file, a write
# read back, file names in Chinese, and a missing port's texts.
# Usage: kvxctl_exe_test.sh KVXCTL.EXE KVX-GATEWAY-SIM NATIVE-KVXCTL WINE-RUN
# WINEPREFIX must name the prefix Wine runs in.
set -euo pipefail

kvxctl_exe=$1
gateway_sim=$2
kvxctl=$3
wine_run=$4
link=$WINEPREFIX/dosdevices/com43
source "$(dirname "$0")/../scripts/program_test_harness.sh"
# kvxctl.exe takes its file names relative to here, as Wine maps the folder.
cd "$work"

# Runs kvxctl.exe; its exit status must be $1. Windows ends its lines with
# CR LF: the output is kept without the CRs.
expect_status() {
  local expected=$1
  shift
  local status=0
  # A Linux pseudo-terminal takes no parity: after a Windows program asked for
  # odd parity it keeps PARODD without PARENB, which Wine reads back as no
  # parity setting at all and then refuses the next program's. A real port
  # keeps both bits.
  stty -F "$link" -parodd 2>/dev/null || true
  timeout 120 "$wine_run" "$kvxctl_exe" "$@" >out.crlf 2>err.crlf || status=$?
  tr -d '\r' <out.crlf >out.txt
  tr -d '\r' <err.crlf >err.txt
  if [[ $status != "$expected" ]]; then
    cat out.txt err.txt
    fail "kvxctl.exe $* exited $status, not $expected"
  fi
}

# The requests of a trace, in order: their bytes only.
requests() {
  awk '$2 == ">" { sub(/ ;.*/, ""); $1 = ""; print }' "$1"
}

start_gateway_sim sim "$gateway_sim" --link "$link"
[[ -L $link ]] || fail "kvx-gateway-sim made no link $link"

expect_status 0 --version
grep -q '^kvxctl 2\.1 ' out.txt || fail "--version: $(cat out.txt)"
expect_status 0 --help
grep -q '^usage: kvxctl' out.txt || fail "--help prints no usage"

expect_status 0 scan --port COM43 --json --quiet
jq -e 'map({address, tag}) == [{"address":0,"tag":"KVX2208"}]' out.txt >/dev/null ||
  fail "scan: $(cat out.txt)"

# The initial read from Windows and from Linux: the same conversation, the
# same file.
expect_status 0 read --port COM43 -o windows.qcf --trace windows.trace --quiet
timeout 120 "$kvxctl" read --port "$link" -o linux.qcf --trace linux.trace --quiet ||
  fail "the native kvxctl read failed"
[[ $(requests windows.trace | wc -l) -ge 17 ]] || fail "the Windows read sent too little"
diff <(requests windows.trace) <(requests linux.trace) >requests.diff ||
  fail "the reads' requests differ: $(head requests.diff)"
cmp -s windows.qcf linux.qcf || fail "the reads wrote different files"

# A write, read back by Windows and by Linux.
expect_status 0 set tag=WINE-01 pv.damping=2.5 --port COM43 --quiet
expect_status 0 get tag pv.damping --port COM43 --json --quiet
jq -e 'map({(.key): .value}) | add | .tag == "WINE-01" and .["pv.damping"] == 2.5' out.txt >/dev/null ||
  fail "get after set: $(cat out.txt)"
timeout 120 "$kvxctl" get tag --port "$link" --quiet >native.txt || fail "the native get failed"
[[ $(cut -f 3 native.txt) == WINE-01 ]] || fail "the native get: $(cat native.txt)"

# File names outside the system's code page, from the command line to the disk.
expect_status 0 read --port COM43 -o "配置 文件.qcf" --trace "通讯 记录.trace" --quiet
cmp -s "配置 文件.qcf" windows.qcf && fail "the second read missed the new tag"
[[ $(stat -c %s "配置 文件.qcf") == 512 ]] || fail "the file with a Chinese name"
[[ -s "通讯 记录.trace" ]] || fail "the trace with a Chinese name"
expect_status 0 show "配置 文件.qcf"
grep -q 'WINE-01' out.txt || fail "show: $(cat out.txt)"

# Ctrl-C (Wine turns SIGINT into the console's Ctrl-C event) stops a monitor
# within a transaction, with the status for an interruption.
stty -F "$link" -parodd
"$wine_run" "$kvxctl_exe" monitor --count 1000 --port COM43 >monitor.txt 2>/dev/null &
monitor=$!
for _ in $(seq 300); do
  [[ $(wc -l <monitor.txt) -ge 3 ]] && break
  sleep 0.1
done
pkill -INT -f 'kvxctl.exe monitor' || fail "no kvxctl.exe monitor to interrupt"
status=0
wait "$monitor" || status=$?
[[ $status == 130 ]] || fail "monitor after Ctrl-C exited $status, not 130"

# A port that is not there: the window's texts, and the status for it.
expect_status 3 read --port COM44 --quiet
grep -q 'COM44不存在或已被占用！' err.txt || fail "missing port: $(cat err.txt)"
echo "kvxctl.exe: all checks passed"
