#!/usr/bin/env bash
# Builds every library, program and test, then runs all tests with CTest.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
shift || true

# KVX_ONLY=build stops after the build; KVX_ONLY=test runs the tests of a
# tree built before (CI runs another step's build beside them), with what
# that build installed.
if [[ ${KVX_ONLY:-} != test ]]; then
  scripts/install-deps.sh
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  # KVX_BUILD_TARGET builds one target instead of all, e.g. kvx_thread_tests.
  cmake --build "$build_dir" ${KVX_BUILD_TARGET:+--target "$KVX_BUILD_TARGET"}
fi
if [[ ${KVX_ONLY:-} == build ]]; then
  exit 0
fi
export QT_QPA_PLATFORM=offscreen
# Twice as many tests as processors at once: many wait on a pseudo-terminal.
# KVX_CTEST_ARGS narrows the run, e.g. "-L thread" for the sanitizer builds.
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 \
  --parallel "$(($(nproc) * 2))" ${KVX_CTEST_ARGS:-}
