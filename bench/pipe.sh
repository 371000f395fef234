#!/usr/bin/env bash
# pipe.sh - what taking terminal formatting out of a pager's input costs: `FILE | mirda SHOW -`
# copies standard input, filtered (host/pipefilter), before the viewer shows it.
#
# Makes the 1 GiB text file of bench/bigfile.sh and a coloured one of the same size (git's
# colours, grep's erase to the line's end and man's overstrikes on every line), then times,
# in turn and three times each (the best counts), a headless `SHOW -` of each file on
# standard input, filtered and with --raw-input, against `wc -l` of the same file in the same
# run.  Prints the times, the ratios to `wc -l` and the number of processors this run may use.
#
# Usage: bench/pipe.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "pipe.sh: no $mirda; build first" >&2; exit 2; }

. "$here/bench/bigfile.sh"
colour=$work/colour.txt
sed 's/^\( *[0-9]*\) \(the\) \(.*\)$/\x1b[33m\1\x1b[m \x1b[01;31m\x1b[K\2\x1b[m\x1b[K _\bq_\bu_\bi\bic\bck \3/' "$file" >"$colour"
cat "$colour" >/dev/null
echo "files: $bytes bytes plain, $(stat -c %s "$colour") bytes coloured, $lines_made lines each"

# piped NAME FILE [OPTION]: a headless SHOW - of FILE on standard input; wall time to NAME.times.
piped() {
  local t0 t1
  t0=$(seconds)
  "$mirda" --headless --scratch "$work/scratch" ${3:-} --keys '<Enter>' SHOW - <"$2" >/dev/null || true
  t1=$(seconds)
  echo "$t1 - $t0" | bc -l >>"$work/$1.times"
}
for round in 1 2 3; do
  for f in plain colour; do
    src=$file
    [ $f = colour ] && src=$colour
    t0=$(seconds)
    wc -l <"$src" >/dev/null
    t1=$(seconds)
    echo "$t1 - $t0" | bc -l >>"$work/wc-$f.times"
    piped "filtered-$f" "$src"
    piped "raw-$f" "$src" --raw-input
  done
done
printf 'processors:               %d\n' "$(nproc)"
for f in plain colour; do
  wc_time=$(best "wc-$f")
  printf '%-7s wc -l:            %.3f s\n' "$f" "$wc_time"
  for kind in filtered raw; do
    t=$(best "$kind-$f")
    printf '%-7s SHOW - %-9s  %.3f s  ratio %.2f\n' "$f" "$kind:" "$t" "$(echo "$t / $wc_time" | bc -l)"
  done
done
