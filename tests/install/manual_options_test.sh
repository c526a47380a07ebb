#!/usr/bin/env bash
# The manual page keeps step with the program: every option that
# "vostrel-batch --help" lists, and every exit code it names, is documented
# in vostrel-batch.1, in its OPTIONS and EXIT STATUS sections.
# Usage: manual_options_test.sh PROGRAM MANUAL
set -euo pipefail
program=$1
manual=$2

usage=$("$program" --help)
page=$(MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$manual" | col -b)
section() { awk -v name="$1" '$0 == name {on=1; next} on && /^[A-Z]/ {exit} on' <<<"$page"; }
failed=0

# The option column of the usage: the lines that start with an option, up to
# the first gap of two spaces before the description.
options=$(sed -nE 's/^ {1,8}(-[^ ].*)$/\1/p' <<<"$usage" | sed -E 's/  .*//' |
  grep -oE -- '--?[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "no options found in the usage of $program"; exit 1; }
documented=$(section OPTIONS)
for option in $options; do
  if ! grep -qE -- "(^|[^a-z0-9-])${option}([^a-z0-9-]|\$)" <<<"$documented"; then
    echo "the manual does not document $option"
    failed=1
  fi
done

# The exit codes: the paragraph of the usage that names them, as "N ...;".
codes=$(awk 'tolower($0) ~ /exit (code|status)/ {on=1} on && /^$/ {exit} on' <<<"$usage" |
  tr '\n' ' ' | grep -oE '(:|;) *[0-9]+(\+n)?' | grep -oE '[0-9]+(\+n)?')
[ -n "$codes" ] || { echo "no exit codes found in the usage of $program"; exit 1; }
status=$(section "EXIT STATUS")
for code in $codes; do
  if ! grep -qE "^ +${code/+/\\+}( |\$)" <<<"$status"; then
    echo "the manual's EXIT STATUS does not list $code"
    failed=1
  fi
done
exit $failed
