#!/usr/bin/env bash
# Cross-builds the Qt-free core libraries (engine, session, model, comm) for
# Windows with mingw-w64, so that they stay portable and the Win32 serial back
# end compiles. Usage: scripts/cross-check-windows.sh [build-dir] [target...]
# Without targets it builds every core library the tree has.
set -euo pipefail
cd "$(dirname "$0")/.."

KVX_WITH_CROSS=1 scripts/install-deps.sh
build_dir=${1:-build-mingw}
shift || true

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVX_CORE_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for layer in engine session model comm; do
    if [[ -f $layer/CMakeLists.txt ]]; then
      targets+=("kvx_$layer")
    fi
  done
fi
if ((${#targets[@]} == 0)); then
  echo "no core library to build"
  exit 0
fi
cmake --build "$build_dir" --target "${targets[@]}"
