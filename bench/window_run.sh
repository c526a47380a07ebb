#!/bin/sh
# Times the window's run "from click to the opened file", as a person sees it:
# the program runs on a private virtual X display, the count field is set by
# clicking into it and typing, "Расчитать" is clicked with the mouse, and the
# time runs until the desktop's opener is called with table.txt. A fake
# xdg-open, first on PATH, notes the moment it starts and the file it was
# given, and exits 0; nothing is really opened. The time includes the
# program's 20 ms delay before a run, the run, the plot and table.txt, and
# the start of the opener (a process start: a few ms on a bare machine, 15
# to 25 ms on a virtual one).
#   bench/window_run.sh build/app/vostrel [count [runs]]
# count defaults to 1000000 values, runs to 5. Each run starts the program
# afresh and prints the milliseconds from the click to the opener, the
# table's size and line count, and whether it holds count entries in lines
# of 16 (the default table); then the median of the runs. With SHOTS=folder
# in the environment it also saves each run's window after the count was
# typed and after the opener was called (needs ImageMagick's import).
# Needs Xvfb, xdotool and xwininfo (scripts/install-deps test). Exits 1 when
# a table has the wrong number of entries or lines, or a run fails.
set -eu

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: bench/window_run.sh PROGRAM [COUNT [RUNS]]" >&2
  exit 2
fi
program=$1
count=${2:-1000000}
runs=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
case $count in '' | *[!0-9]* | 0) echo "window_run: the count must be a number above 0" >&2; exit 2 ;; esac
case $runs in '' | *[!0-9]* | 0) echo "window_run: the runs must be a number above 0" >&2; exit 2 ;; esac
if [ ! -x "$program" ]; then
  echo "window_run: no program at $program (build it first, or name it)" >&2
  exit 1
fi
for tool in Xvfb xdotool xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "window_run: $tool is missing (apt-get install -y xvfb xdotool x11-utils)" >&2
    exit 1
  fi
done
# The program runs from the temporary folder, so its name is made absolute.
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
shots=${SHOTS:-}
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  shots=$(cd "$shots" && pwd)
fi

# Where the places below were measured: the window's client area, with no
# window manager, as Xvfb shows it. From its top left corner:
count_x=153 count_y=55 # the middle of the "Кол-во значений" field
calc_x=53 calc_y=153   # the middle of the "Расчитать" button
per_line=16            # numbers per line of the default table
wait_window=20         # seconds for the window to show
wait_open=600          # seconds for a run to reach the opener

tmp=$(mktemp -d)
xvfb=
pid=
# Whatever happens, nothing is left running and the folder goes.
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The fake opener: one line per call, "nanoseconds file". The moment is
# bash's own clock (microseconds) read as it starts: running date for it
# would add the start of one more process, which takes 15 to 40 ms on a
# virtual machine, to every figure.
mkdir "$tmp/bin" "$tmp/work" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/bash
now=\${EPOCHREALTIME/[.,]/}000
printf '%s %s\n' "\$now" "\$1" >>"$tmp/opened"
exit 0
EOF
chmod +x "$tmp/bin/xdg-open"
# The folder a person runs the program from: help.txt for the Help button,
# table.txt written beside it.
[ -f "$root/help.txt" ] && cp "$root/help.txt" "$tmp/work/"

# A display of its own: Xvfb picks a free number and writes it when ready.
Xvfb -displayfd 3 -screen 0 1024x860x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
i=0
until [ -s "$tmp/display" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "window_run: Xvfb did not start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=:$(cat "$tmp/display")
QT_QPA_PLATFORM=xcb
XDG_RUNTIME_DIR=$tmp/runtime
PATH=$tmp/bin:$PATH
export DISPLAY QT_QPA_PLATFORM XDG_RUNTIME_DIR PATH
cd "$tmp/work"

# The window with a margin of 10 pixels.
shot() {
  [ -n "$shots" ] && import -window root -crop $((ww + 20))x$((wh + 20))+$((wx - 10))+$((wy - 10)) +repage "$shots/$1"
  return 0
}

lines_wanted=$(((count + per_line - 1) / per_line))
failed=0
times=
echo "window_run: $program, $count values, $runs runs, display $DISPLAY"
run=1
while [ $run -le $runs ]; do
  rm -f table.txt "$tmp/opened"
  "$program" >"$tmp/program.log" 2>&1 &
  pid=$!
  # The window is mapped; a moment more lets Qt finish laying it out and
  # painting it before it gets input.
  if ! window=$(timeout "$wait_window" xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) ||
    [ -z "$window" ]; then
    echo "window_run: run $run: no window within $wait_window s" >&2
    cat "$tmp/program.log" >&2
    exit 1
  fi
  sleep 0.5
  set -- $(xwininfo -id "$window" | awk '/Absolute upper-left [XY]|Width|Height/ {print $NF}')
  wx=$1 wy=$2 ww=$3 wh=$4
  # The count: a click into the field, everything in it selected and typed over.
  xdotool mousemove --sync $((wx + count_x)) $((wy + count_y)) click 1
  xdotool key ctrl+a type "$count"
  sleep 0.2
  shot "run$run-typed.png"
  # The pointer rests on the button first, so that only the click is timed;
  # one xdotool does it all, as starting one and opening its connection to
  # the display takes from tens to hundreds of milliseconds. The moment is
  # read by a date that xdotool runs and waits for just before it sends the
  # click: the end of that date (a few ms here) is counted too.
  start=$(xdotool mousemove --sync $((wx + calc_x)) $((wy + calc_y)) sleep 0.2 \
    exec --sync --terminator END date +%s%N END click 1)
  i=0
  until [ -s "$tmp/opened" ]; do
    i=$((i + 1))
    if [ $i -gt $((wait_open * 100)) ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "window_run: run $run: the opener was not called" >&2
      cat "$tmp/program.log" >&2
      exit 1
    fi
    sleep 0.01
  done
  # A moment more shows whether the opener is called again.
  sleep 0.5
  shot "run$run-opened.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  opened=$(head -n 1 "$tmp/opened")
  calls=$(wc -l <"$tmp/opened")
  ms=$(echo "$opened $start" | awk '{printf "%.1f", ($1 - $3) / 1e6}')
  file=${opened#* }
  if [ ! -f table.txt ]; then
    echo "run $run: $ms ms, no table.txt (the opener was given $file)"
    failed=1
    run=$((run + 1))
    continue
  fi
  bytes=$(wc -c <table.txt)
  lines=$(wc -l <table.txt)
  # Entries: the non-blank pieces between separators; lines: the non-blank ones.
  set -- $(tr -d '\r' <table.txt | awk -F',' '
    /[^ ]/ { full++; for (i = 1; i <= NF; i++) if ($i ~ /[^ ]/) n++ }
    END { print n + 0, full + 0 }')
  entries=$1 full=$2
  verdict=ok
  if [ "$entries" -ne "$count" ] || [ "$full" -ne "$lines_wanted" ]; then
    verdict="WRONG: $entries entries in $full lines, $count in $lines_wanted wanted"
    failed=1
  fi
  note=
  [ "$calls" -ne 1 ] && note=", the opener was called $calls times"
  [ "$file" = "$tmp/work/table.txt" ] || note="$note, the opener was given $file"
  echo "run $run: $ms ms click to open, table.txt $bytes bytes, $lines lines ($entries entries: $verdict)$note"
  times="$times $ms"
  run=$((run + 1))
done

if [ -n "$times" ]; then
  median=$(printf '%s\n' $times | sort -n | awk '
    { v[NR] = $1 }
    END { if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m }')
  echo "median: $median ms click to open over $(printf '%s\n' $times | wc -l) runs of $count values"
fi
exit $failed
