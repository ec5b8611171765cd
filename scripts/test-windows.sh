#!/usr/bin/env bash
# Builds the Qt-free core, its tests and kvxctl for Windows (scripts/build-windows.sh)
# and runs them under Wine: the core's tests, the Win32 counterparts of the
# POSIX-only ones, the Win32 serial port and kvxctl.exe against the Linux
# kvx-gateway-sim on pseudo-terminals that Wine serves as COM ports.
# Usage: scripts/test-windows.sh [windows-build-dir] [native-build-dir]
#        (defaults: build-mingw, build; the native one gives the simulator and
#        kvxctl to compare with, and is configured as scripts/test.sh does)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-mingw}
host_dir=${2:-build}

# KVX_ONLY=build stops after the build; KVX_ONLY=test runs the tests of a
# tree built before (CI builds it beside another step's tests).
if [[ ${KVX_ONLY:-} != test ]]; then
  KVX_WITH_CROSS=1 KVX_WITH_WINE=1 scripts/install-deps.sh
  if [[ ! -f $host_dir/CMakeCache.txt ]]; then
    cmake -S . -B "$host_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$host_dir" --target kvx-gateway-sim kvxctl

  scripts/build-windows.sh "$build_dir"
  cmake -S . -B "$build_dir" -DKVX_HOST_BUILD_DIR="$PWD/$host_dir"
  cmake --build "$build_dir"
fi
if [[ ${KVX_ONLY:-} == build ]]; then
  exit 0
fi

# A scratch prefix with its server kept running, made once before the tests,
# so that each test program starts in a tenth of a second.
WINEPREFIX=$(mktemp -d /tmp/kvx-wine.XXXXXX)
# The server too: it lists its objects on stopping unless told to be quiet.
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
# A pseudo-terminal the server opens as a COM port becomes its controlling
# terminal, and each simulator that goes away hangs it up: the server then
# lists every object it holds, thousands of lines, kept out of the run's output.
/usr/lib/wine/wineserver -p 2>"$build_dir/wineserver.log"
# Wine tells of the 32-bit part it lacks while it makes the prefix.
scripts/wine-run.sh cmd /c exit 2>/dev/null

ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j2
