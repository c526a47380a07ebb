#!/bin/sh
# Instructions per value of vostrel-batch under callgrind, for the default
# table and a signed decimal word table with prefix and separator:
# (Ir of a 40,000-value run - Ir of a 20,000-value run) / 20,000, with the
# per-value cost of the formula elements' pins.
#   bench/callgrind_tables.sh build/app/vostrel-batch [output folder]
set -eu
batch=$1
out=${2:-$(mktemp -d)}
here=$(dirname "$0")
mkdir -p "$out"
run() {
  name=$1
  shift
  for count in 20000 40000; do
    valgrind --tool=callgrind --callgrind-out-file="$out/$name-$count.out" \
      "$batch" --jobs 1 --count "$count" -o "$out/$name-$count.txt" "$@" 2>/dev/null
  done
  echo "== $name $*"
  python3 "$here/callgrind_calls.py" "$out/$name-20000.out" "$out/$name-40000.out" 20000 \
    'MathParse::wCalc' 'MathParse::wFormula'
}
run default
run signed-word --signed --word --dec --prefix 0x --separator ';'
