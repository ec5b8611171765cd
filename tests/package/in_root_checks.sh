#!/bin/bash
# Run inside the fresh root by fresh_root_test.sh: installs the package with
# apt alone and tries what a technician would.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
cd /tmp

apt-get update -q >/dev/null
apt-get install -y -q ./kvxcfg_*.deb >install.log || { cat install.log; exit 1; }
echo "installed kvxcfg $(dpkg-query -W -f='${Version}' kvxcfg) and $(($(grep -c '^Setting up' install.log) - 1)) packages it needs"

kvxctl --version
parameters=$(kvxctl --demo --quiet read)
grep -q '^tag' <<<"$parameters" || { echo "kvxctl --demo read: no tag"; exit 1; }
echo "kvxctl --demo read: $(wc -l <<<"$parameters") parameters"

shown=$(QT_QPA_PLATFORM=offscreen kvxcfg --quit-when-shown 2>/dev/null)
[[ $shown == shown ]] || { echo "kvxcfg --quit-when-shown: '$shown'"; exit 1; }
echo "kvxcfg --quit-when-shown: shown"

for program in kvxctl kvxcfg kvx-gateway-sim; do
  man -w "$program"
done
ls /usr/share/applications/kvxcfg.desktop /usr/share/icons/hicolor/*/apps/kvxcfg.*

# kvxctl re<TAB>, as bash's completion calls the function.
offered=$(bash -c 'source /usr/share/bash-completion/completions/kvxctl
  COMP_WORDS=(kvxctl re) COMP_CWORD=1
  _kvxctl
  echo "${COMPREPLY[*]}"')
[[ $offered == "read report" ]] || { echo "kvxctl re<TAB>: '$offered'"; exit 1; }
echo "kvxctl re<TAB>: $offered"

# A serial port as udev makes it, open to root and the dialout group, and a
# user outside that group.
mknod -m 660 /dev/ttyS0 c 4 64
chgrp dialout /dev/ttyS0
useradd --create-home technician
if said=$(runuser -u technician -- kvxctl --port /dev/ttyS0 read 2>&1); then
  echo "kvxctl opened /dev/ttyS0 for a user outside dialout"
  exit 1
fi
echo "a user outside dialout: $said"
[[ $said == *"没有权限打开 /dev/ttyS0"*"dialout"* ]]
