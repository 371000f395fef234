#!/usr/bin/env bash
# runner.sh - what the headless runner itself costs: a run of 15 key items against a run of
# one key item on a one-line file (target: at most 1.5 times), and, with --big, "." typed
# ahead of an E on the 1 GiB file of bench/bigfile.sh against the same keys on the one-line
# file (target: as fast).  Medians of alternating runs.
#
# Usage: bench/runner.sh [--big] [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
big=0
if [ "${1:-}" = --big ]; then big=1; shift; fi
build=$(cd "${1:-$here/build}" && pwd)
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "runner.sh: no $mirda; build first" >&2; exit 2; }
rounds=${ROUNDS:-11}

if [ "$big" = 1 ]; then
  . "$here/bench/bigfile.sh"
else
  work=$(mktemp -d /tmp/mirda-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/scratch"
fi
echo "one line" >"$work/one.txt"
seconds() { date +%s.%N; }

one_key='<Enter>'
keys15=$(printf '<Down>%.0s' $(seq 14))'<Enter>'
dot_ahead='{E.}<Enter>'

# Seconds one run of `mirda --headless --keys $1 SHOW $2` takes.
run() {
  local t0 t1
  t0=$(seconds)
  "$mirda" --headless --scratch "$work/scratch" --data "$work/" --keys "$1" SHOW "$2" >/dev/null
  t1=$(seconds)
  echo "$t1 - $t0" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

names=(one15 one1)
[ "$big" = 1 ] && names+=(bigdot onedot)
for n in "${names[@]}"; do : >"$work/$n.times"; done
run "$one_key" one.txt >/dev/null   # warm up
for round in $(seq "$rounds"); do
  run "$keys15" one.txt >>"$work/one15.times"
  run "$one_key" one.txt >>"$work/one1.times"
  if [ "$big" = 1 ]; then
    run "$dot_ahead" big.txt >>"$work/bigdot.times"
    run "$dot_ahead" one.txt >>"$work/onedot.times"
  fi
done
m() { median <"$work/$1.times"; }
echo "cores: $(nproc), rounds: $rounds (medians)"
printf 'one-line file, 1 key item:    %.4f s\n' "$(m one1)"
printf 'one-line file, 15 key items:  %.4f s\n' "$(m one15)"
printf 'ratio 15 / 1:                 %.2f  (target at most 1.5)\n' "$(echo "$(m one15) / $(m one1)" | bc -l)"
if [ "$big" = 1 ]; then
  printf '"." ahead of E, big file:     %.4f s\n' "$(m bigdot)"
  printf '"." ahead of E, one-line:     %.4f s\n' "$(m onedot)"
  printf 'ratio big / one-line:         %.2f  (target about 1)\n' "$(echo "$(m bigdot) / $(m onedot)" | bc -l)"
fi
