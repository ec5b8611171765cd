#!/usr/bin/env bash
# kvxctl's cost on the line, for the commands a script leans on: requests and
# the line's bound (characters at 1200 baud, the device's turnaround and the
# link grant, as kvx_bench counts them) from the simulator's own log of every
# frame, and the time each took on the clock.
# Usage: bench/kvxctl_figures.sh BUILD-DIR
set -euo pipefail
build=$(realpath "${1:?usage: kvxctl_figures.sh BUILD-DIR}")
cd "$(dirname "$0")/.."
readme=$PWD/README.md
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/sim/kvx-gateway-sim" --devices 4 --verbose >"$work/sim.txt" 2>&1 &
sim=$!
for _ in $(seq 100); do
  [[ -s $work/sim.txt ]] && break
  sleep 0.05
done
export KVX_PORT=$(head -n 1 "$work/sim.txt")
mkdir "$work/bin"
ln -s "$build/cli/kvxctl" "$work/bin/kvxctl"
export PATH=$work/bin:$PATH

# Frames logged so far: requests, and the line's bound of them in ms.
frames() {
  awk '/ s  master / { requests++; chars += NF - 3 }
       / s  device / { chars += NF - 4 }
       END { printf "%d %.0f\n", requests, chars * 9.167 + requests * 93 }' "$work/sim.txt"
}

# measure NAME COMMAND...: one row of the table.
measure() {
  local name=$1
  shift
  read -r requests_before bound_before < <(frames)
  local start end
  start=$(date +%s%N)
  (cd "$work" && "$@") >/dev/null 2>&1 || { echo "kvxctl_figures: $name failed"; exit 1; }
  end=$(date +%s%N)
  # The simulator logs a reply after it is sent: let the last one in.
  sleep 0.2
  read -r requests bound < <(frames)
  printf '| %s | %d | %.1f s | %.1f s |\n' "$name" $((requests - requests_before)) \
    "$(((bound - bound_before) / 100))e-1" "$(((end - start) / 100000000))e-1"
}

awk '/^<!-- commissioning script/ { found = 1; next }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$work/commission.sh"

echo "| command | requests | line bound | on the clock |"
echo "|---|---|---|---|"
measure "get tag" kvxctl get tag -q
measure "set tag=PT-100" kvxctl set tag=PT-100 -q
measure "read (the file for the four)" kvxctl read -o PANEL.qcf -q
measure "commissioning script, four gateways" sh commission.sh PANEL.qcf
