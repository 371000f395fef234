#!/usr/bin/env bash
# viewer.sh - how fast the viewer reaches the last page of a large file, against `wc -l` on
# the same file in the same run, and how much memory it takes.
#
# Makes a text file of about 1 GiB and 12 million lines in a temporary directory, warms the
# page cache, then times, in turn and five times each (the best counts):
#   - `wc -l FILE`;
#   - `mirda --headless --keys 'E<Enter>' SHOW FILE`: the last page, one scan of the whole
#     file that fills the line offset index (the whole run: start, first page, scan, end);
#   - the same run on a one-line file: what start and end cost alone;
#   - `{E.}<Enter>`: "." typed ahead of E stops the scan at once, so this run should cost
#     about what the one-line run costs.
# Prints the times, the difference between the whole run and the one-line run (the scan's
# own part), the ratios to `wc -l`, the viewer's peak resident memory (GNU time: the largest
# of the host and the viewer) and the number of processors this run may use.  Targets: the
# whole run at most 1.0 x `wc -l`; peak resident memory below 32 MiB.
#
# Usage: bench/viewer.sh [BUILD_DIR]   (default: build)
# For a machine of two processors: taskset -c 0,1 bench/viewer.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "viewer.sh: no $mirda; build first" >&2; exit 2; }

. "$here/bench/bigfile.sh"
echo "one line" >"$work/one.txt"
echo "file: $bytes bytes, $lines_made lines; processors: $(nproc)"

run warm 'E<Enter>' big.txt   # the viewer's own files into the cache too
for round in 1 2 3 4 5; do
  t0=$(seconds)
  wc_out=$(wc -l "$file")
  t1=$(seconds)
  echo "$t1 - $t0" | bc -l >>"$work/wc.times"
  run whole 'E<Enter>' big.txt
  run fixed 'E<Enter>' one.txt
  run stop '{E.}<Enter>' big.txt
done

wc_time=$(best wc) whole=$(best whole) fixed=$(best fixed) stop=$(best stop)
diff=$(echo "$whole - $fixed" | bc -l)
ratio() { echo "$1 / $wc_time" | bc -l; }
printf 'processors:          %d\n' "$(nproc)"
printf 'wc -l:               %.3f s  (%s lines)\n' "$wc_time" "${wc_out%% *}"
printf 'E, whole run:        %.3f s  ratio %.2f  (target at most 1.0)\n' "$whole" "$(ratio "$whole")"
printf 'E, one-line file:    %.3f s  (start and end)\n' "$fixed"
printf 'E, difference:       %.3f s  ratio %.2f\n' "$diff" "$(ratio "$diff")"
printf '"." typed ahead:     %.3f s  (about the one-line run)\n' "$stop"
printf 'last page row:       %s\n' "$(sed -n '25p' "$work/whole.screen" | cut -c1-30)"
rss=$(most whole)
printf 'peak RSS:            %d KiB = %.1f MiB  (target below 32 MiB)\n' "$rss" \
  "$(echo "$rss / 1024" | bc -l)"
if ls "$work/scratch"/MIRDA.XXX >/dev/null 2>&1; then echo "index file left behind!"; fi
