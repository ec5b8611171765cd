#!/usr/bin/env bash
# Builds kvxctl for 64-bit Windows with mingw-w64, statically linked, into a
# folder to copy to a Windows PC as it is.
# Usage: scripts/build-windows.sh [build-dir] [folder]
#        (defaults: build-mingw, dist/kvxctl-windows-x64)
# The window, kvxcfg, needs Qt for Windows, which Debian does not ship: see
# the README.
set -euo pipefail
cd "$(dirname "$0")/.."

KVX_WITH_CROSS=1 scripts/install-deps.sh
build_dir=${1:-build-mingw}
folder=${2:-dist/kvxctl-windows-x64}

# GoogleTest from Debian's sources, built by the cross-compiler, for the
# Windows tests the same build holds (scripts/test-windows.sh). -O2 as the
# native build has it: at -O3 GCC 12 warns falsely about the standard
# library's inlined copies.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVX_BUILD_UI=OFF \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DKVX_GTEST_SOURCE=/usr/src/googletest \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
cmake --build "$build_dir" --target kvxctl

mkdir -p "$folder"
x86_64-w64-mingw32-strip -o "$folder/kvxctl.exe" "$build_dir/cli/kvxctl.exe"
version=$(sed -n 's/.*kToolVersion = "\(.*\)";/\1/p' model/tool_identity.h)
# Windows' Notepad before 2018 wants CR LF.
sed 's/$/\r/' > "$folder/README.txt" <<TEXT
kvxctl $version for Windows (64-bit)

The KVX-2208 configuration tool for a command prompt or a script. It needs
nothing installed: copy this folder anywhere, then in a command prompt:

  kvxctl --help                      the commands
  kvxctl ports                       the COM ports Windows knows
  kvxctl scan --port COM3            the gateways on the loop
  kvxctl read --port COM3 -o a.qcf   read a gateway into a configuration file

KVX_PORT=COM3 (set KVX_PORT=COM3) saves giving --port each time. The demo
gateway (--demo) needs a pseudo-terminal, which Windows has not.
TEXT
echo "$folder: kvxctl.exe $version ($(stat -c %s "$folder/kvxctl.exe") bytes), README.txt"
