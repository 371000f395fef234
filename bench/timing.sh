# timing.sh - sourced by the benchmarks: wall times of commands into $work (which the
# benchmark has made), their medians and spreads.  Times are taken with bash's own clock
# ($EPOCHREALTIME), so that no process of the timing's own counts.  A benchmark that prints
# milliseconds sets TIMES_FACTOR=1000 before timing anything (seconds otherwise).
TIMES_FACTOR=${TIMES_FACTOR:-1}
seconds() { echo "$EPOCHREALTIME"; }
# timed NAME COMMAND...: runs the command (output dropped), its wall time goes to
# $work/NAME.times.
timed() {
  local name=$1 t0 t1
  shift
  t0=$EPOCHREALTIME
  "$@" >/dev/null
  t1=$EPOCHREALTIME
  echo "($t1 - $t0) * $TIMES_FACTOR" | bc -l >>"$work/$name.times"
}
median() { sort -g "$work/$1.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The spread of NAME's times: "lowest-highest" (3 decimals for seconds, 1 for milliseconds).
spread() {
  local digits=$([ "$TIMES_FACTOR" = 1 ] && echo 3 || echo 1)
  sort -g "$work/$1.times" | awk -v d="$digits" 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.*f-%.*f", d, lo, d, hi }'
}
