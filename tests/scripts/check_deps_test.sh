#!/usr/bin/env bash
# The install-list closure check on a small recorded input: each case is an
# install list, extra used packages, the exit status and a line the report
# must hold.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/check-deps.sh
fixture=$here/check_deps

cases=(
  # list | extra "package<TAB>reason: file" | status | expected line
  "list-today.txt||1|libqt6opengl6-dev	(needed by configure: /usr/lib/x86_64-linux-gnu/cmake/Qt6OpenGL/Qt6OpenGLConfig.cmake)"
  "list-fixed.txt||0|the install list is closed (8 packages used)"
  "list-fixed.txt|usr-is-merged	build: /usr/share/doc/usr-is-merged|1|usr-is-merged	(needed by build: /usr/share/doc/usr-is-merged)"
  "list-fixed.txt|(no package)	compile: /usr/local/include/stray.h|1|(no package)	(needed by compile: /usr/local/include/stray.h)"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r list extra status expected <<<"$entry"
  work=$(mktemp -d)
  cp "$fixture/depends.txt" "$fixture/essential.txt" "$fixture/needed.tsv" "$work/"
  cp "$fixture/$list" "$work/install-list.txt"
  [[ -n $extra ]] && printf '%s\n' "$extra" >>"$work/needed.tsv"
  actual_status=0
  output=$("$check" --recorded "$work") || actual_status=$?
  rm -rf "$work"
  if [[ $actual_status != "$status" ]] || ! grep -qF -- "$expected" <<<"$output"; then
    echo "FAIL: $list ${extra:+with $extra}: status $actual_status (expected $status)"
    echo "  expected a line: $expected"
    echo "$output" | sed 's/^/  got: /'
    failures=$((failures + 1))
  fi
done
if ((failures)); then
  exit 1
fi
echo "check-deps: all cases pass"
