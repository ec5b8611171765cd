#!/usr/bin/env bash
# The layers' arrows point down (ui, cli -> comm -> model -> session ->
# engine), Qt stays in ui/, and the simulator shares no code with the tool.
# Fails naming every include that breaks one of these.
set -uo pipefail
cd "$(dirname "$0")/../.."

# Each layer and the layers its code may include besides its own.
declare -A may_include=(
  [engine]=""
  [session]="engine"
  [model]="engine session"
  [comm]="engine session model"
  [cli]="engine session model comm sim"
  [sim]=""
)
project_folders=(engine session model comm cli sim ui tests bench)

broken=0
for layer in "${!may_include[@]}"; do
  allowed=" $layer ${may_include[$layer]} "
  while IFS=: read -r file line text; do
    folder=$(sed -E 's/^#include "([a-z_]+)\/.*/\1/' <<<"$text")
    if [[ " ${project_folders[*]} " == *" $folder "* && $allowed != *" $folder "* ]]; then
      echo "$file:$line: $layer may not include $folder/: $text"
      broken=1
    fi
  done < <(grep -rnE '^#include "[a-z_]+/' --include='*.h' --include='*.cpp' "$layer")
  if qt=$(grep -rnE '^#include <Q' --include='*.h' --include='*.cpp' "$layer"); then
    echo "$qt" | sed 's/$/  (Qt lives in ui\/ only)/'
    broken=1
  fi
done
exit $broken
