#!/usr/bin/env bash
# oneline.sh - what a whole headless run of the viewer on a one-line file costs: start,
# first page, one key, end (target: at most 10 ms), against `cat` of the same file in the
# same run (what starting any program costs on this machine).
#
# Times, in turn (alternating, ROUNDS times each, 31 by default), with bash's own clock:
#   - `cat one.txt`;
#   - `mirda --headless --keys '<Enter>' SHOW one.txt`.
# The machine may be shared: medians count, and the spread (lowest-highest) is printed with
# the number of processors.
#
# Usage: bench/oneline.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "oneline.sh: no $mirda; build first" >&2; exit 2; }
rounds=${ROUNDS:-31}

work=$(mktemp -d /tmp/mirda-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scratch"
echo "one line" >"$work/one.txt"
TIMES_FACTOR=1000  # milliseconds
. "$here/bench/timing.sh"
view() { "$mirda" --headless --scratch "$work/scratch" --data "$work/" --keys '<Enter>' SHOW one.txt; }

cd "$work"
view >/dev/null   # warm up
for round in $(seq "$rounds"); do
  timed cat cat one.txt
  timed view view
done
printf 'processors:         %d; %d rounds, medians (spread)\n' "$(nproc)" "$rounds"
printf 'cat one.txt:        %.1f ms  (%s)\n' "$(median cat)" "$(spread cat)"
printf 'one-line run:       %.1f ms  (%s)  (target at most 10 ms)\n' "$(median view)" "$(spread view)"
