#!/bin/sh
# Prints PROGRAM's --help as help2man reads it (help2man runs this with the
# program): the usage as "Usage: NAME ...", a usage wrapped over several lines
# joined and a second one as "or: NAME ...", the program by its name rather
# than its path in the build, and Qt's own words in the window's help (Qt's
# Chinese catalogue, which the window always loads) as Qt has them in English.
# Usage: help_for_man.sh PROGRAM --help
set -eu
program=$1
shift
"$program" "$@" | awk -v name="${program##*/}" '
  function flush() { if (usage != "") { print usage; usage = "" } }
  NR == 1 && sub(/^(usage|Usage|用法)(:|：) */, "") {
    sub(/^[^ ]*\//, "")
    sub(/\[选项\]/, "[options]")
    usage = "Usage: " $0
    next
  }
  usage != "" && /^ +[^ -]/ {
    line = $0
    sub(/^ +/, "", line)
    if (index(line, name " ") == 1) { flush(); usage = "  or: " line } else { usage = usage " " line }
    next
  }
  { flush() }
  /^(选项|Options)(:|：)$/ { print "Options:"; next }
  /^  -h, --help +/ { print "  -h, --help              Displays help on commandline options."; next }
  /^  --help-all +/ { print "  --help-all              Displays help including Qt specific options."; next }
  { print }
  END { flush() }'
