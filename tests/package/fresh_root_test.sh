#!/usr/bin/env bash
# The Debian package on a fresh Debian 12: made by scripts/package.sh from a
# build tree, installed into a root that debootstrap made with
# `apt-get install ./kvxcfg_*.deb` alone, then the three programs run there:
# kvxctl --version and --demo read, the window once painted (offscreen),
# the manual pages, the menu entry and icon, kvxctl's completion of
# "kvxctl re<TAB>", and the words a user outside the dialout group gets for
# a port they may not open.
#
# Usage: tests/package/fresh_root_test.sh --make-root ROOT
#          only make the fresh root (CI makes it beside other steps)
#        tests/package/fresh_root_test.sh BUILD_DIR [ROOT]
#          package BUILD_DIR and try it in ROOT (made first when missing;
#          default: a scratch folder). ROOT is used up: the package is
#          installed into it.
# The root is Debian's smallest (essential packages and apt) and man-db,
# which every standard installation has and `man -w` needs. Its mirror is
# the one this machine's apt uses.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The first Debian mirror in this machine's apt sources (deb822 or
# one-line form), else Debian's own.
mirror() {
  local found
  found=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ && $2 ~ /\/debian\/?$/ { print $2; exit }')
  if [[ -z $found ]]; then
    found=$(cat /etc/apt/sources.list 2>/dev/null |
      awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }')
  fi
  echo "${found:-http://deb.debian.org/debian}"
}

make_root() {
  local root=$1 site
  site=$(mirror)
  KVX_WITH_PACKAGE=1 scripts/install-deps.sh
  rm -rf "$root"
  debootstrap --variant=minbase --include=man-db bookworm "$root" "$site" >"$root.log" 2>&1 ||
    { cat "$root.log"; return 1; }
  rm -f "$root.log"
  # As an installed system has them: the updates and the security archive.
  cat >"$root/etc/apt/sources.list" <<SOURCES
deb $site bookworm main
deb $site bookworm-updates main
deb ${site%/debian*}/debian-security bookworm-security main
SOURCES
  # A scratch root need not survive a power cut: dpkg without fsync.
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
}

if [[ ${1:-} == --make-root ]]; then
  started=$SECONDS
  make_root "$2"
  echo "fresh root: $((SECONDS - started)) s"
  exit
fi

build_dir=${1:?usage: $0 BUILD_DIR [ROOT] | --make-root ROOT}
root=${2:-}
scratch=$(mktemp -d)
root=${root:-$scratch/root}
trap 'rm -rf "$scratch"' EXIT

started=$SECONDS
package=$(scripts/package.sh "$build_dir")
echo "package: $package ($((SECONDS - started)) s)"

# The package's own files, checked by their own validators.
contents=$scratch/contents
dpkg-deb -x "$package" "$contents"
desktop-file-validate "$contents/usr/share/applications/kvxcfg.desktop"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml >/dev/null
for page in "$contents"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "$page: $warnings"; exit 1; }
done

if [[ ! -x $root/usr/bin/apt-get ]]; then
  started=$SECONDS
  make_root "$root"
  echo "fresh root: $((SECONDS - started)) s"
fi

cp "$package" tests/package/in_root_checks.sh "$root/tmp/"
# In a mount namespace of its own, so that the root's /proc and
# pseudo-terminals go with it whatever happens; the host's name servers for
# apt.
started=$SECONDS
cp /etc/resolv.conf "$root/etc/resolv.conf"
unshare --mount --fork bash -euo pipefail -c '
  mount -t proc proc "$1/proc"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts"
  mount --bind "$1/dev/pts/ptmx" "$1/dev/ptmx"
  chroot "$1" /tmp/in_root_checks.sh' bash "$root"
echo "install and run in the fresh root: $((SECONDS - started)) s"
