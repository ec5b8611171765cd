#!/usr/bin/env bash
# Proves that the install list of scripts/install-deps.sh is closed: every
# Debian package the build and the built programs use is named in the list,
# reached from it through Depends/Pre-Depends, or essential. A package that is
# present only by luck (a recommendation, a hand install) would break the
# README's commands on a fresh machine, so it fails the check.
#
# What counts as used, after a build in BUILD_DIR:
#   - the CMake package configuration files the configure step resolved
#     (the *_DIR entries of CMakeCache.txt), the compiler and the build tool;
#   - every header the compiler opened outside the source and build trees
#     (the dependency log Ninja keeps);
#   - every shared library the built programs load (ldd).
#
# Usage: scripts/check-deps.sh [BUILD_DIR]       check a build (default: build)
#        scripts/check-deps.sh --recorded DIR    check recorded inputs instead:
#          DIR/needed.tsv        package <TAB> file that needed it
#          DIR/depends.txt       apt-cache depends --recurse output from the list
#          DIR/essential.txt     the essential packages, one a line
#          DIR/install-list.txt  the install list, one a line
set -euo pipefail
cd "$(dirname "$0")/.."

depends_options=(--recurse --no-recommends --no-suggests --no-conflicts --no-breaks
  --no-replaces --no-enhances)

# Packages reached from the roots on standard input (one a line) through the
# dependency graph of `apt-cache depends --recurse` in the file $1. Of a group
# of alternatives only the first is followed: it is the one apt installs on a
# fresh machine. A virtual package (<name>) reaches each of its providers.
reachable_packages() {
  awk -v graph="$1" '
    function strip(name) { sub(/:any$/, "", name); return name }
    BEGIN {
      while ((getline line < graph) > 0) {
        if (line ~ /^[^ ]/) { current = strip(line); continue }
        if (line ~ /^    [^ ]/) {  # a provider of the package named before it
          sub(/^ +/, "", line)
          if (last_target ~ /^</) { edges[last_target] = edges[last_target] " " strip(line) }
          continue
        }
        if (line !~ /^ [ |](Depends|PreDepends): /) { continue }
        target = line
        sub(/^ [ |](Depends|PreDepends): /, "", target)
        target = strip(target)
        last_target = target
        # An alternative after the first one ("|" marks that another follows).
        if (!after_alternative[current]) { edges[current] = edges[current] " " target }
        after_alternative[current] = (line ~ /^ \|/)
      }
    }
    { queue[++tail] = strip($1) }
    END {
      for (head = 1; head <= tail; head++) {
        package = queue[head]
        if (package in seen) { continue }
        seen[package] = 1
        print package
        count = split(edges[package], next_packages, " ")
        for (i = 1; i <= count; i++) { queue[++tail] = next_packages[i] }
      }
    }'
}

# Reads "package <TAB> file" lines and prints, for every package that is not
# reachable, the package and the first file that needed it. Fails if any.
report_unreached() {
  local needed=$1 depends=$2 essential=$3 list=$4 reached
  reached=$(mktemp)
  cat "$list" "$essential" | reachable_packages "$depends" | sort -u >"$reached"
  awk -F '\t' -v reached="$reached" '
    BEGIN { while ((getline name < reached) > 0) { ok[name] = 1 } }
    !($1 in ok) && !($1 in shown) { shown[$1] = 1; print "  " $1 "\t(needed by " $2 ")"; missing++ }
    END { exit missing > 0 }' "$needed" >"$reached.out" && status=0 || status=1
  if ((status)); then
    echo "check-deps: these packages are used but installed only by luck; add them to scripts/install-deps.sh:"
    cat "$reached.out"
  else
    echo "check-deps: the install list is closed ($(cut -f1 "$needed" | sort -u | wc -l) packages used)"
  fi
  rm -f "$reached" "$reached.out"
  return "$status"
}

if [[ "${1:-}" == --recorded ]]; then
  dir=$2
  report_unreached "$dir/needed.tsv" "$dir/depends.txt" "$dir/essential.txt" \
    "$dir/install-list.txt"
  exit
fi

build_dir=$(realpath "${1:-build}")
source_dir=$PWD
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  echo "check-deps: $build_dir is not a configured build" >&2
  exit 2
fi
work=$(mktemp -d)
[[ -n ${KVX_KEEP_WORK:-} ]] && echo "check-deps: inputs kept in $work"
trap '[[ -n ${KVX_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT

# "reason <TAB> file" for every file the build and the programs use.
used_files() {
  local key dir name config
  while IFS='=' read -r key dir; do
    name=${key%%_DIR:*}
    for config in "$dir/${name}Config.cmake" "$dir/${name,,}-config.cmake"; do
      if [[ -f $config ]]; then
        printf 'configure\t%s\n' "$config"
        break
      fi
    done
  done < <(grep -E '^[A-Za-z0-9_]+_DIR:PATH=/' "$build_dir/CMakeCache.txt")
  grep -E '^CMAKE_(CXX_COMPILER|MAKE_PROGRAM):FILEPATH=/' "$build_dir/CMakeCache.txt" |
    sed 's/^[^=]*=/build\t/'

  ninja -C "$build_dir" -t deps | awk -v src="$source_dir/" -v bld="$build_dir/" '
    /^    \// { file = substr($0, 5)
                if (index(file, src) != 1 && index(file, bld) != 1) { print "compile\t" file } }'

  local program
  while IFS= read -r program; do
    ldd "$program" | awk -v p="${program#"$build_dir"/}" '
      $2 == "=>" && $3 ~ /^\// { print "load " p "\t" $3 }
      $1 ~ /^\// { print "load " p "\t" $1 }'
  done < <(find "$build_dir" -type f -perm -u+x ! -name '*.so*' \
    \( -path '*/ui/kvxcfg' -o -path '*/sim/kvx-gateway-sim' -o -path '*/tests/*' \
    -o -path '*/bench/*' -o -path '*/cli/*' \) ! -path '*/CMakeFiles/*' \
    -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
}

# The owning package of each used file, as "package <TAB> reason: file".
# dpkg knows a file only under the path its package ships: after the merge of
# /usr that may be the other one of /lib/… and /usr/lib/…, or a symlink's
# target. One query answers nearly every file.
owning_packages() {
  local used owners
  # reason <TAB> file <TAB> the file's target, symlinks followed
  used=$(sort -u -t $'\t' -k2,2)
  used=$(paste <(echo "$used") <(cut -f2 <<<"$used" | xargs -d '\n' readlink -f))
  owners=$(cut -f2,3 <<<"$used" | tr '\t' '\n' |
    awk '{ print; print (/^\/usr\// ? substr($0, 5) : "/usr" $0) }' | sort -u |
    xargs -d '\n' dpkg-query -S 2>/dev/null | grep -v '^diversion' || true)
  awk -F '\t' -v owners="$owners" '
    function other(path) { return path ~ /^\/usr\// ? substr(path, 5) : "/usr" path }
    BEGIN {
      count = split(owners, lines, "\n")
      for (i = 1; i <= count; i++) {
        # "pkg:arch: /path", or "pkg1, pkg2: /path" for a shared directory.
        path = lines[i]; sub(/^[^ ]*: /, "", path)
        package = lines[i]; sub(/[:,].*/, "", package)
        owner[path] = package
      }
    }
    {
      reason = $1; file = $2; target = $3
      package = ""
      if (file in owner) package = owner[file]
      else if (other(file) in owner) package = owner[other(file)]
      else if (target in owner) package = owner[target]
      else if (other(target) in owner) package = owner[other(target)]
      if (package == "") {
        print "check-deps: " file " (" reason ") belongs to no Debian package" > "/dev/stderr"
        package = "(no package)"
      }
      print package "\t" reason ": " file
    }' <<<"$used"
}

used_files | owning_packages >"$work/needed.tsv"
scripts/install-deps.sh --list >"$work/install-list.txt"
dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }' >"$work/essential.txt"
apt-cache depends "${depends_options[@]}" $(cat "$work/install-list.txt" "$work/essential.txt") \
  >"$work/depends.txt"
report_unreached "$work/needed.tsv" "$work/depends.txt" "$work/essential.txt" \
  "$work/install-list.txt"
