#!/usr/bin/env bash
# Builds every library, program and test, then runs all tests with CTest.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=${1:-build}
shift || true

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir"
export QT_QPA_PLATFORM=offscreen
# KVX_CTEST_ARGS narrows the run, e.g. "-L thread" for the sanitizer builds.
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 ${KVX_CTEST_ARGS:-}
