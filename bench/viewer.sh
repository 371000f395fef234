#!/usr/bin/env bash
# viewer.sh - how fast the viewer reaches the last page of a large file, against `wc -l` on
# the same file in the same run, and how much memory it takes.
#
# Makes a text file of about 1 GiB and 12 million lines in a temporary directory, warms the
# page cache, then times `mirda --headless --keys 'E<Enter>' SHOW FILE` (the last page: one
# scan of the whole file that fills the line offset index) and `wc -l FILE`.  Prints both
# times, their ratio and the viewer's peak resident memory (GNU time).  Targets: the ratio at
# most 3, the peak resident memory below 32 MiB.
#
# Usage: bench/viewer.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "viewer.sh: no $mirda; build first" >&2; exit 2; }
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y time >/dev/null
  else
    echo "viewer.sh: GNU time is missing; run: apt-get install time" >&2
    exit 2
  fi
fi

. "$here/bench/bigfile.sh"
echo "file: $bytes bytes, $lines_made lines"

run_show() {
  /usr/bin/time -f '%M %e' -o "$work/time.txt" \
    "$mirda" --headless --scratch "$work/scratch" --data "$work/" --keys 'E<Enter>' \
    --dump screen SHOW big.txt >"$work/screen.txt"
}
run_show   # warm the viewer's own files too

# The best of three runs of each, taken in turn.
wc_time=999 show_time=999 rss_kib=0
for round in 1 2 3; do
  t0=$(seconds)
  wc_out=$(wc -l "$file")
  t1=$(seconds)
  run_show
  t2=$(seconds)
  echo "round $round: wc $(echo "$t1 - $t0" | bc -l) s, viewer $(echo "$t2 - $t1" | bc -l) s"
  wc_time=$(echo "w = $t1 - $t0; if (w < $wc_time) w else $wc_time" | bc -l)
  show_time=$(echo "s = $t2 - $t1; if (s < $show_time) s else $show_time" | bc -l)
  read -r kib _ <"$work/time.txt"
  [ "$kib" -gt "$rss_kib" ] && rss_kib=$kib
done

last_row=$(sed -n '25p' "$work/screen.txt")
printf 'wc -l:       %.3f s  (%s lines)\n' "$wc_time" "${wc_out%% *}"
printf 'last page:   %.3f s  (last page row: %s)\n' "$show_time" "$(echo "$last_row" | cut -c1-30)"
printf 'ratio:       %.2f  (target at most 3)\n' "$(echo "$show_time / $wc_time" | bc -l)"
printf 'peak RSS:    %d KiB = %.1f MiB  (target below 32 MiB)\n' "$rss_kib" \
  "$(echo "$rss_kib / 1024" | bc -l)"
if ls "$work/scratch"/MIRDA.XXX >/dev/null 2>&1; then echo "index file left behind!"; fi
