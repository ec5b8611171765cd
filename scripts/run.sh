#!/usr/bin/env bash
# Builds the application and starts it on the simulated gateway (demo mode).
# Extra arguments go to kvxcfg, e.g. --port /dev/ttyUSB0.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target kvxcfg

# The demo gateway's port is listed first: press "连接".
exec build/ui/kvxcfg --demo "$@"
