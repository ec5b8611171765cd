#!/usr/bin/env bash
# Installs what configure, build, the tests, the benchmarks and the application
# need on Debian 12, only what is missing. Nothing is left to a recommendation:
# every package a build or a program uses is named here or is a dependency of
# one named here (scripts/check-deps.sh proves it after each CI build).
# Usage: scripts/install-deps.sh          install what is missing
#        scripts/install-deps.sh --list   print the list, one package a line
# KVX_WITH_CROSS=1 adds the Windows cross-compiler, KVX_WITH_WINE=1 Wine to
# run its programs (scripts/build-windows.sh, scripts/test-windows.sh),
# KVX_WITH_PACKAGE=1 what makes and tries the Debian package
# (scripts/package.sh, tests/package/fresh_root_test.sh).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # Qt6Charts' CMake package needs Qt6OpenGL's, which no -dev package depends on.
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  # Qt's own texts (standard buttons, file dialogs) in the users' language.
  qt6-translations-l10n
  fonts-wqy-microhei
  # The report's Latin letters and signs: the CJK font's "℃" prints blank.
  fonts-dejavu-core
  # The scripts' text processing (priority "required", not essential).
  mawk
  # kvxctl's tests parse its JSON output.
  jq
  # The report tests read the PDF back as text (pdftotext); pdftoppm renders
  # its pages for a look.
  poppler-utils
)
if [[ "${KVX_WITH_CROSS:-0}" == 1 ]]; then
  packages+=(g++-mingw-w64-x86-64-posix)
fi
if [[ "${KVX_WITH_WINE:-0}" == 1 ]]; then
  # The 64-bit loader alone: the Windows programs are console programs.
  # kvxctl.exe's test interrupts it with pkill (priority "important", not
  # essential).
  packages+=(wine64 procps)
fi
if [[ "${KVX_WITH_PACKAGE:-0}" == 1 ]]; then
  # CPack's DEB generator finds the programs' libraries' packages with
  # dpkg-shlibdeps (dpkg-dev), which it runs on what file(1) calls ELF.
  # help2man makes the window's and the simulator's manual pages from their
  # --help; rsvg-convert the icon's PNG sizes. The desktop entry, the
  # AppStream file and the manual pages (man-db's man, with groff) are
  # checked with their own validators, and the package is installed into a
  # Debian root that debootstrap makes.
  packages+=(dpkg-dev file help2man librsvg2-bin desktop-file-utils appstream man-db
    debootstrap debian-archive-keyring)
fi

if [[ "${1:-}" == --list ]]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
