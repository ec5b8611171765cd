#!/usr/bin/env bash
# Builds kvxcfg, connects it to its demo gateway and saves a PNG of every tab
# of the main window (showing the gateway's values and trend), of every dialog
# (the comparison of a changed configuration with the gateway and the traffic
# monitor among them) and of the commissioning report's first page, rendered
# offscreen, so that anyone can look at the pages; then two states of a
# session: the loop current fixed by the loop test, and a batch download
# running with 断开连接 offered to stop it.
# Usage: scripts/screenshots.sh [output-folder] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

out_dir=${1:-out/screenshots}
build_dir=${2:-build}

scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --target kvxcfg

QT_QPA_PLATFORM=offscreen "$build_dir/ui/kvxcfg" --screenshots "$out_dir"
