#!/usr/bin/env bash
# search.sh - how fast the viewer's search (S) reads through a large file, against `grep -c`
# of the same text on the same file in the same run.
#
# Makes a text file of about 1 GiB and 12 million lines in a temporary directory (the same
# kind of file as bench/viewer.sh), warms the page cache, then times, in turn (alternating,
# ROUNDS times each, 9 by default):
#   - `grep -c TEXT FILE`;
#   - `mirda --headless --keys 'STEXT<Enter><Enter>' SHOW FILE` with a text that occurs
#     nowhere: the search reads every line, records every line start in the line offset
#     index and meets the end of the file (the whole run: start, first page, search, end);
#   - the same run on a one-line file: what start, the typed keys and end cost alone.
# The machine may be shared: medians count, and the spread (lowest-highest) is printed.
# Prints the times, the difference (the search's own part), the ratios to `grep -c`, the peak
# resident memory (GNU time, in runs of their own: the largest of the host and the viewer)
# and the number of processors this run may use; and checks that a text on the last line
# only is found there.  Target: the whole run at most 0.2 x `grep -c`; peak resident memory
# at most 32 MiB.
#
# Usage: bench/search.sh [BUILD_DIR]   (default: build)
# For a machine of two processors: taskset -c 0,1 bench/search.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "search.sh: no $mirda; build first" >&2; exit 2; }
rounds=${ROUNDS:-9}

. "$here/bench/bigfile.sh"
text=zebra_quartz_never
echo "one line" >"$work/one.txt"
echo "file: $bytes bytes, $lines_made lines; search text: $text; processors: $(nproc)"

view() { "$mirda" --headless --scratch "$work/scratch" --data "$work/" --keys "$1" SHOW "$2"; }
run warm "S$text<Enter><Enter>" big.txt
for round in $(seq "$rounds"); do
  timed grep grep -c "$text" "$file" || true
  timed whole view "S$text<Enter><Enter>" big.txt
  timed fixed view "S$text<Enter><Enter>" one.txt
done
for round in 1 2 3; do run memory "S$text<Enter><Enter>" big.txt; done
# The check that the search reads to the end: a text on the last line only is found there.
run found "S12064000 <Enter><Enter>" big.txt

grep_time=$(median grep) whole=$(median whole) fixed=$(median fixed)
diff=$(echo "$whole - $fixed" | bc -l)
ratio() { echo "$1 / $grep_time" | bc -l; }
printf 'processors:          %d; %d rounds, medians (spread)\n' "$(nproc)" "$rounds"
printf 'grep -c:             %.3f s  (%s)  (%s)\n' "$grep_time" "$(spread grep)" \
  "$(grep -c "$text" "$file" || true)"
printf 'S, whole run:        %.3f s  (%s)  ratio %.2f  (target at most 0.2)\n' "$whole" \
  "$(spread whole)" "$(ratio "$whole")"
printf 'S, one-line file:    %.3f s  (%s)  (start, keys and end)\n' "$fixed" "$(spread fixed)"
printf 'S, difference:       %.3f s  ratio %.2f\n' "$diff" "$(ratio "$diff")"
printf 'last line found:     %s\n' "$(sed -n '4p' "$work/found.screen" | cut -c1-40)"
rss=$(most memory)
printf 'peak RSS:            %d KiB = %.1f MiB  (target at most 32 MiB)\n' "$rss" \
  "$(echo "$rss / 1024" | bc -l)"
if ls "$work/scratch"/MIRDA.XXX >/dev/null 2>&1; then echo "index file left behind!"; fi
