#!/usr/bin/env bash
# The application's own figures, offscreen: the time from start to the main
# window shown; then kvxcfg connected to kvx-gateway-sim over a
# pseudo-terminal, polling for a while: the processor time it takes per second
# of polling and its peak resident memory, then the same with the traffic
# monitor open. Fails when a figure misses its target.
#
# Usage: bench/app_figures.sh [build-dir] [seconds of polling]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
poll_seconds=${2:-60}
app="$build_dir/ui/kvxcfg"
sim="$build_dir/sim/kvx-gateway-sim"
# The identification and the start-up read come first (about 11 s on the line).
settle_seconds=20

for program in "$app" "$sim"; do
  if [[ ! -x $program ]]; then
    echo "app_figures: $program is missing; build kvxcfg and kvx-gateway-sim first" >&2
    exit 1
  fi
done

export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
sim_pid=
app_pid=
# Keeps the script's own exit status: a killed program's status is not a failure.
cleanup() {
  for pid in $app_pid $sim_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Milliseconds from starting kvxcfg to its "shown" line (the main window's
# first frame painted), program loading included.
startup_ms() {
  local start=$EPOCHREALTIME
  "$app" --quit-when-shown 2>"$work/startup.err" | {
    read -r line && [[ $line == shown ]] &&
      awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.0f\n", (e - s) * 1000 }'
    cat >/dev/null
  }
}

startup_runs=7
startup=()
for _ in $(seq "$startup_runs"); do
  ms=$(startup_ms) || ms=
  if [[ -z $ms ]]; then
    echo "app_figures: kvxcfg --quit-when-shown showed no window:" >&2
    cat "$work/startup.err" >&2
    exit 1
  fi
  startup+=("$ms")
done
# The first run may fill the system's caches; the median stands for the rest.
startup_median=$(printf '%s\n' "${startup[@]:1}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "kvxcfg from start to the main window shown, $startup_runs runs (offscreen)"
echo "  first run          ${startup[0]} ms"
echo "  median of the rest $startup_median ms (target under 500 ms)"
echo "  all runs           ${startup[*]} ms"

"$sim" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  [[ -s $work/sim.out ]] && break
  sleep 0.1
done
port=$(head -n 1 "$work/sim.out")
if [[ ! -e $port ]]; then
  echo "app_figures: kvx-gateway-sim gave no port" >&2
  exit 1
fi

# Starts kvxcfg connected to the simulated gateway with the given extra
# options, lets it poll, and prints "cpu-percent peak-kb rss-kb".
measure_polling() {
  "$app" --port "$port" --autoconnect "$@" >"$work/app.out" 2>&1 &
  app_pid=$!
  sleep "$settle_seconds"
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "app_figures: kvxcfg ended early:" >&2
    cat "$work/app.out" >&2
    exit 1
  fi
  # utime + stime, in clock ticks (fields 14 and 15 of /proc/PID/stat).
  local before after
  before=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
  sleep "$poll_seconds"
  after=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
  local peak_kb rss_kb
  peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status")
  rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status")
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v secs="$poll_seconds" \
    -v peak="$peak_kb" -v rss="$rss_kb" 'BEGIN { printf "%.2f %d %d\n", 100 * ticks / hz / secs, peak, rss }'
}

read -r cpu peak_kb rss_kb < <(measure_polling)
read -r monitor_cpu monitor_peak_kb _ < <(measure_polling --monitor)
if [[ -z ${cpu:-} || -z ${monitor_cpu:-} ]]; then
  echo "app_figures: a polling run gave no figures" >&2
  exit 1
fi

awk -v cpu="$cpu" -v monitor_cpu="$monitor_cpu" -v secs="$poll_seconds" \
    -v peak="$peak_kb" -v rss="$rss_kb" -v monitor_peak="$monitor_peak_kb" \
    -v startup="$startup_median" 'BEGIN {
  printf "kvxcfg polling kvx-gateway-sim over a pty for %d s (offscreen)\n", secs
  printf "  CPU                %.2f %% of one core (target under 2 %%)\n", cpu
  printf "  peak resident      %.1f MB (target under 80 MB)\n", peak / 1024
  printf "  resident at end    %.1f MB\n", rss / 1024
  printf "  with 通讯监视 open  %.2f %% of one core, %.1f MB peak (the monitor: %+.2f %%, target under 0.5 %%)\n", \
    monitor_cpu, monitor_peak / 1024, monitor_cpu - cpu
  missed = 0
  if (startup >= 500) { print "app_figures: start-up misses its target"; missed = 1 }
  if (cpu >= 2) { print "app_figures: processor time misses its target"; missed = 1 }
  if (peak >= 80 * 1024) { print "app_figures: memory misses its target"; missed = 1 }
  if (monitor_cpu - cpu >= 0.5) { print "app_figures: the monitor misses its target"; missed = 1 }
  exit missed
}'
