#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang, ASan and UBSan, and
# runs each for a bounded time, as many at once as there are processors, on a
# copy of its seed corpus, so the committed corpus never grows by itself. Fails when any target finds a crash,
# a sanitizer report, a broken property, a leak or a hang; the input that did
# it is kept in build-fuzz/fuzz-run/<target>/findings/.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build_dir=build-fuzz
targets=(frame_reception parse_response config_file packed_ascii control_text trace_file)

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKVX_FUZZ=ON -DKVX_BUILD_UI=OFF -DKVX_SANITIZE=address,undefined
cmake --build "$build_dir" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

# One target on a copy of its corpus; its log says what it found.
fuzz_target() {
  local target=$1 run_dir=$build_dir/fuzz-run/$1
  rm -rf "$run_dir"
  mkdir -p "$run_dir/corpus" "$run_dir/findings"
  cp -R "tests/fuzz/corpus/$target/." "$run_dir/corpus/"
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
    "$build_dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$run_dir/findings/" \
    "$run_dir/corpus" >"$run_dir/log" 2>&1 && [[ -z "$(ls -A "$run_dir/findings")" ]]
}

# As many targets at once as there are processors; each keeps its own time.
declare -A status
running=()  # process id, target; process id, target; ...
for target in "${targets[@]}"; do
  if ((${#running[@]} / 2 >= $(nproc))); then
    wait "${running[0]}" && status[${running[1]}]=0 || status[${running[1]}]=1
    running=("${running[@]:2}")
  fi
  echo "=== fuzz_$target for ${seconds}s"
  fuzz_target "$target" &
  running+=("$!" "$target")
done
while ((${#running[@]})); do
  wait "${running[0]}" && status[${running[1]}]=0 || status[${running[1]}]=1
  running=("${running[@]:2}")
done

failed=()
for target in "${targets[@]}"; do
  log=$build_dir/fuzz-run/$target/log
  if ((status[$target])); then
    failed+=("$target")
    echo "=== fuzz_$target found something"
    tail -n 60 "$log"
  else
    echo "=== fuzz_$target"
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|Done [0-9]+ runs)' "$log" || true
  fi
done

if ((${#failed[@]})); then
  echo "=== findings in: ${failed[*]} (inputs under $build_dir/fuzz-run/<target>/findings/)"
  exit 1
fi
echo "=== no findings"
