#!/usr/bin/env bash
# search.sh - how fast the viewer's search (S) reads through a large file, against `grep -c`
# of the same text on the same file in the same run.
#
# Makes a text file of about 1 GiB and 12 million lines in a temporary directory (the same
# kind of file as bench/viewer.sh), warms the page cache, then times, in turn and five times
# each (the best counts):
#   - `grep -c TEXT FILE`;
#   - `mirda --headless --keys 'STEXT<Enter><Enter>' SHOW FILE` with a text that occurs
#     nowhere: the search reads every line, records every line start in the line offset
#     index and meets the end of the file (the whole run: start, first page, search, end);
#   - the same run on a one-line file: what start, the typed keys and end cost alone.
# Prints the times, the difference (the search's own part), the ratios to `grep -c`, the peak
# resident memory (GNU time: the largest of the host and the viewer) and the number of
# processors this run may use; and checks that a text on the last line only is found there.
# Target: the whole run at most 0.5 x `grep -c`; peak resident memory below 32 MiB.
#
# Usage: bench/search.sh [BUILD_DIR]   (default: build)
# For a machine of two processors: taskset -c 0,1 bench/search.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "search.sh: no $mirda; build first" >&2; exit 2; }

. "$here/bench/bigfile.sh"
text=zebra_quartz_never
echo "one line" >"$work/one.txt"
echo "file: $bytes bytes, $lines_made lines; search text: $text; processors: $(nproc)"

run warm "S$text<Enter><Enter>" big.txt
for round in 1 2 3 4 5; do
  t0=$(seconds)
  grep_out=$(grep -c "$text" "$file" || true)
  t1=$(seconds)
  echo "$t1 - $t0" | bc -l >>"$work/grep.times"
  run whole "S$text<Enter><Enter>" big.txt
  run fixed "S$text<Enter><Enter>" one.txt
done
# The check that the search reads to the end: a text on the last line only is found there.
run found "S12064000 <Enter><Enter>" big.txt

grep_time=$(best grep) whole=$(best whole) fixed=$(best fixed)
diff=$(echo "$whole - $fixed" | bc -l)
ratio() { echo "$1 / $grep_time" | bc -l; }
printf 'processors:          %d\n' "$(nproc)"
printf 'grep -c:             %.3f s  (%s)\n' "$grep_time" "$grep_out"
printf 'S, whole run:        %.3f s  ratio %.2f  (target at most 0.5)\n' "$whole" "$(ratio "$whole")"
printf 'S, one-line file:    %.3f s  (start, keys and end)\n' "$fixed"
printf 'S, difference:       %.3f s  ratio %.2f\n' "$diff" "$(ratio "$diff")"
printf 'last line found:     %s\n' "$(sed -n '4p' "$work/found.screen" | cut -c1-40)"
rss=$(most whole)
printf 'peak RSS:            %d KiB = %.1f MiB  (target below 32 MiB)\n' "$rss" \
  "$(echo "$rss / 1024" | bc -l)"
if ls "$work/scratch"/MIRDA.XXX >/dev/null 2>&1; then echo "index file left behind!"; fi
