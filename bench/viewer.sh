#!/usr/bin/env bash
# viewer.sh - how fast the viewer reaches the last page of a large file, against `wc -l` on
# the same file in the same run, and how much memory it takes.
#
# Makes a text file of about 1 GiB and 12 million lines in a temporary directory, warms the
# page cache, then times, in turn (alternating, ROUNDS times each, 9 by default):
#   - `wc -l FILE`;
#   - `mirda --headless --keys 'E<Enter>' SHOW FILE`: the last page, one scan of the whole
#     file that fills the line offset index (the whole run: start, first page, scan, end);
#   - the same run on a one-line file: what start and end cost alone;
#   - `{E.}<Enter>`: "." typed ahead of E stops the scan at once, so this run should cost
#     about what the one-line run costs.
# The machine may be shared: medians count, and the spread (lowest-highest) is printed.
# Prints the times, the difference between the whole run and the one-line run (the scan's
# own part), the ratios to `wc -l`, the viewer's peak resident memory (GNU time, in runs of
# their own: the largest of the host and the viewer) and the number of processors this run
# may use.  Targets: the whole run at most 0.5 x `wc -l` (1.0 x on two processors); peak
# resident memory at most 32 MiB.
#
# Usage: bench/viewer.sh [BUILD_DIR]   (default: build)
# For a machine of two processors: taskset -c 0,1 bench/viewer.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "viewer.sh: no $mirda; build first" >&2; exit 2; }
rounds=${ROUNDS:-9}

. "$here/bench/bigfile.sh"
echo "one line" >"$work/one.txt"
echo "file: $bytes bytes, $lines_made lines; processors: $(nproc)"

view() { "$mirda" --headless --scratch "$work/scratch" --data "$work/" --keys "$1" SHOW "$2"; }
run warm 'E<Enter>' big.txt   # the viewer's own files into the cache too
for round in $(seq "$rounds"); do
  timed wc wc -l "$file"
  timed whole view 'E<Enter>' big.txt
  timed fixed view 'E<Enter>' one.txt
  timed stop view '{E.}<Enter>' big.txt
done
for round in 1 2 3; do run memory 'E<Enter>' big.txt; done

wc_time=$(median wc) whole=$(median whole) fixed=$(median fixed) stop=$(median stop)
diff=$(echo "$whole - $fixed" | bc -l)
ratio() { echo "$1 / $wc_time" | bc -l; }
printf 'processors:          %d; %d rounds, medians (spread)\n' "$(nproc)" "$rounds"
printf 'wc -l:               %.3f s  (%s)  %s lines\n' "$wc_time" "$(spread wc)" "$(wc -l <"$file")"
printf 'E, whole run:        %.3f s  (%s)  ratio %.2f  (target at most 0.5; 1.0 on two)\n' \
  "$whole" "$(spread whole)" "$(ratio "$whole")"
printf 'E, one-line file:    %.3f s  (%s)  (start and end)\n' "$fixed" "$(spread fixed)"
printf 'E, difference:       %.3f s  ratio %.2f\n' "$diff" "$(ratio "$diff")"
printf '"." typed ahead:     %.3f s  (%s)  (about the one-line run)\n' "$stop" "$(spread stop)"
printf 'last page row:       %s\n' "$(sed -n '25p' "$work/memory.screen" | cut -c1-30)"
rss=$(most memory)
printf 'peak RSS:            %d KiB = %.1f MiB  (target at most 32 MiB)\n' "$rss" \
  "$(echo "$rss / 1024" | bc -l)"
if ls "$work/scratch"/MIRDA.XXX >/dev/null 2>&1; then echo "index file left behind!"; fi
