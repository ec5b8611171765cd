#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64 keeps its loader off PATH)
# in a scratch prefix, quietly. Usage: scripts/wine-run.sh PROGRAM.exe [ARG...]
# WINEPREFIX, when set, names the prefix; otherwise one under /tmp per user.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-/tmp/kvx-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
# No window system: Wine's console programs need none.
unset DISPLAY WAYLAND_DISPLAY
exec /usr/lib/wine/wine64 "$@"
