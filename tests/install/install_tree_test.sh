#!/usr/bin/env bash
# Installs the build under /usr in a temporary DESTDIR and checks what a
# desktop and a user rely on: the programs and the help in both languages
# (help.txt, help.en.txt) in their folders, a valid menu entry whose icon
# exists in every size, manual pages that render without warnings and carry
# the formula reference, and a vostrel-batch that runs from any folder.
# Usage: install_tree_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
id=example.vostrel.Vostrel
failed=0
fail() { echo "$*"; failed=1; }

for program in vostrel vostrel-batch; do
  [ -x "$usr/bin/$program" ] || fail "bin/$program is not installed"
done
for help in help.txt help.en.txt; do
  cmp -s "$usr/share/vostrel/$help" "$(dirname "$0")/../../$help" || fail "share/vostrel/$help is not the guide"
  [ ! -e "$usr/bin/$help" ] || fail "$help is still installed in bin/"
done

desktop=$usr/share/applications/$id.desktop
if [ -f "$desktop" ]; then
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate fails"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
  grep -qx "Icon=$id" "$desktop" || fail "the menu entry does not name the icon $id"
  grep -qx "Exec=vostrel" "$desktop" || fail "the menu entry does not start vostrel"
else
  fail "share/applications/$id.desktop is not installed"
fi

icons=$usr/share/icons/hicolor
for size in 16 24 32 48 64 128 256; do
  png=$icons/${size}x$size/apps/$id.png
  dimensions=$(identify -format '%m %wx%h' "$png" 2>&1) || true
  [ "$dimensions" = "PNG ${size}x$size" ] || fail "$png: expected a ${size}x$size PNG, got: $dimensions"
done
grep -q '<svg' "$icons/scalable/apps/$id.svg" || fail "the scalable icon is missing"

for page in vostrel vostrel-batch; do
  manual=$usr/share/man/man1/$page.1.gz
  if [ -f "$manual" ]; then
    warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null) ||
      fail "$page.1 does not render"
    [ -z "$warnings" ] || fail "$page.1 renders with warnings: $warnings"
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$manual" | col -b)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "FORMULA LANGUAGE" "EXIT STATUS" FILES EXAMPLES; do
      grep -qx "$section" <<<"$text" || fail "$page.1 has no $section section"
    done
  else
    fail "share/man/man1/$page.1.gz is not installed"
  fi
done

# The installed tool, run from a folder that holds nothing of the build.
mkdir "$root/elsewhere"
(cd "$root/elsewhere" && "$usr/bin/vostrel-batch" --count 4 -o -) >"$root/table" || fail "the installed vostrel-batch fails"
printf '&80, &FF, &80, &00, \r\n' | cmp -s - "$root/table" ||
  fail "the installed vostrel-batch printed: $(od -c "$root/table")"
exit $failed
