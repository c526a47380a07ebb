#!/usr/bin/env bash
# The example in examples/sine builds as its README says, with CMake and
# with make, in a copy of its folder: the header is made by the batch tool
# at build time, the program prints exactly the numbers of the table that
# the same options write, and a build with nothing changed makes nothing.
# Usage: sine_example_test.sh PROGRAM EXAMPLE_FOLDER
set -euo pipefail
program=$1
example=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$example" "$work/source"
failed=0
fail() { echo "$*"; failed=1; }

# The numbers of the table text the example's options write: "&XX, " each,
# signed bytes in two's complement.
expected=$("$program" --count 256 --k 127 --formula 'K*sin(X)' --signed -o - |
  tr -d '\r\n' | tr ',' '\n' | sed -nE 's/^ *&([0-9A-F]{2}) *$/\1/p' |
  while read -r hex; do value=$((16#$hex)); ((value < 128)) || value=$((value - 256)); echo "$value"; done)
[ "$(wc -l <<<"$expected")" -eq 256 ] || fail "the table did not hold 256 numbers"
expected+=$'\n'"256 entries from -127 to 127"

# CMake, with the tool given on the command line.
cmake -S "$work/source" -B "$work/cmake" -DVOSTREL_BATCH="$program" >/dev/null
first=$(cmake --build "$work/cmake" 2>&1) || fail "the CMake build failed: $first"
grep -q "Making sine.h" <<<"$first" || fail "the CMake build did not make sine.h: $first"
[ "$("$work/cmake/sine")" = "$expected" ] || fail "the CMake build's program printed other numbers"
again=$(cmake --build "$work/cmake" 2>&1)
! grep -q "Making sine.h" <<<"$again" || fail "a CMake build with nothing changed made sine.h again"

# make, in the example's own folder, with the tool given as a variable.
built=$(make -C "$work/source" VOSTREL_BATCH="$program" 2>&1) || fail "the make build failed: $built"
[ "$("$work/source/sine")" = "$expected" ] || fail "the make build's program printed other numbers"
cmp -s "$work/source/sine.h" "$work/cmake/sine.h" || fail "make and CMake made different headers"
again=$(make -C "$work/source" VOSTREL_BATCH="$program" 2>&1)
grep -q "is up to date" <<<"$again" || fail "a make with nothing changed did something: $again"

exit $failed
