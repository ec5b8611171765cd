# Sourced by the tests that drive the built programs from a shell: a scratch
# folder ($work), fail, and simulated gateways started in the background. At
# exit every simulator started here is stopped and the folder removed.

work=$(mktemp -d)
sim_pids=()
stop_simulators_and_clean_up() {
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_simulators_and_clean_up EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

# start_gateway_sim NAME PROGRAM [ARG...]: runs the simulator, its output in
# $work/NAME.txt, and sets sim_port to its first line (the terminal it serves
# on) once printed. Called directly, not in $( ): a subshell's process list
# would be lost, and the simulator would outlive the test.
start_gateway_sim() {
  local output=$work/$1.txt
  shift
  "$@" >"$output" 2>/dev/null &
  sim_pids+=($!)
  for _ in $(seq 100); do
    [[ -s $output ]] && break
    sleep 0.05
  done
  sim_port=$(head -n 1 "$output")
  [[ $sim_port == /dev/* ]] || fail "$* printed no terminal"
}
