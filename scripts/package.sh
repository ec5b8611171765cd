#!/usr/bin/env bash
# Makes the Debian package (kvxcfg_VERSION-1_ARCH.deb) from a build tree and
# prints its path. A tree built before, such as the one the tests built, is
# reused: only the package's own files (manual pages, icons) and whatever
# changed since are built.
# Usage: scripts/package.sh [build-dir]   (default: build; the package goes
#        into build-dir/package)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
KVX_WITH_PACKAGE=1 scripts/install-deps.sh >&2
# Configuring again finds the packaging tools in a tree configured before
# they were installed; an unchanged tree stays built.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$build_dir" --target kvxcfg kvxctl kvx-gateway-sim kvxctl_documents \
  kvx_package_files >&2
build_dir=$(realpath "$build_dir")
rm -f "$build_dir"/package/kvxcfg_*.deb
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package" >&2
ls "$build_dir"/package/kvxcfg_*.deb
