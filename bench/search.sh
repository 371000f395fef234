#!/usr/bin/env bash
# search.sh - how fast the viewer's search (S) reads through a large file, against `grep -c`
# of the same text on the same file in the same run.
#
# Makes a text file of about 1 GiB and 12 million lines in a temporary directory (the same
# kind of file as bench/viewer.sh), warms the page cache, then times
# `grep -c TEXT FILE` and `mirda --headless --keys 'STEXT<Enter><Enter>' SHOW FILE` with a
# text that occurs nowhere: the search reads every line, records every line start in the
# line offset index and meets the end of the file.  The viewer is timed whole (start, first
# page, search, end); a run with no search is timed too, to show what start and end cost.
# Prints the times and the ratio.  Target: the ratio at most 2.
#
# Usage: bench/search.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "search.sh: no $mirda; build first" >&2; exit 2; }

. "$here/bench/bigfile.sh"
text=zebra_quartz_never
echo "file: $bytes bytes, $lines_made lines; search text: $text"

view() {
  "$mirda" --headless --scratch "$work/scratch" --data "$work/" --keys "$1" --dump screen \
    SHOW big.txt >"$work/screen.txt"
}

t0=$(seconds)
grep_out=$(grep -c "$text" "$file" || true)
t1=$(seconds)
view "S$text<Enter><Enter>"
t2=$(seconds)
view "<Enter>"
t3=$(seconds)
# Every run starts afresh (a new index); a second run shows the spread.
view "S$text<Enter><Enter>"
t4=$(seconds)
# The check that the search reads to the end: a text on the last line only is found there.
view "S12064000 <Enter><Enter>"
found_row=$(sed -n '4p' "$work/screen.txt")

grep_time=$(echo "$t1 - $t0" | bc -l)
search_time=$(echo "$t2 - $t1" | bc -l)
plain_time=$(echo "$t3 - $t2" | bc -l)
again_time=$(echo "$t4 - $t3" | bc -l)
best=$(echo "if ($search_time < $again_time) $search_time else $again_time" | bc -l)
printf 'grep -c:          %.3f s  (%s)\n' "$grep_time" "$grep_out"
printf 'search (S):       %.3f s, again %.3f s\n' "$search_time" "$again_time"
printf 'last line found:  %s\n' "$(echo "$found_row" | cut -c1-40)"
printf 'no search:        %.3f s  (start, first page, end)\n' "$plain_time"
printf 'ratio:            %.2f  (best search / grep -c; target at most 2)\n' \
  "$(echo "$best / $grep_time" | bc -l)"
if ls "$work/scratch"/MIRDA.XXX >/dev/null 2>&1; then echo "index file left behind!"; fi
