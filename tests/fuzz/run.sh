#!/usr/bin/env bash
# Runs every fuzz target (or those named) of a MIRDA_FUZZ build on a copy of its corpus, all at
# once (at most $FUZZ_JOBS together, 8 when it is not set).  Inputs that crash are left in
# WORK/<target>/crash-*; the libFuzzer log of each is WORK/<target>.log.  Exit status 1 when
# any target found something (a temporary WORK is removed when none did).
#
# By default a run does the same every time: seed FIXED_SEED and a fixed number of inputs per
# target (RUNS, each about 20 s on the CI machine with all targets at once), so that what CI
# finds, a second run finds again (only coverage that hangs on the timing of the fuzz PC's
# runner thread may differ a little between runs).  With FUZZ_SECONDS set, each target runs
# that long from a fresh random seed instead, going on after a finding, to look for new ones
# (tests/fuzz/long.sh does that and keeps what it finds).
#   tests/fuzz/run.sh BUILD_DIR [TARGET...]     (WORK: $FUZZ_WORK or a temporary one)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
FIXED_SEED=1
# Inputs run per target in the fixed run (its corpus counted): about 20 s each.
declare -A RUNS=([termkeys]=14000 [address]=4000000 [fieldfile]=35000 [textfile]=20000
                 [range]=7000000 [tutorial]=4000 [script]=200000 [helpfile]=600000
                 [picture]=1500000 [charset]=250000 [pipefilter]=100000)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(termkeys address fieldfile textfile range tutorial script helpfile charset pipefilter
                                     picture)
seconds=${FUZZ_SECONDS:-}
work=${FUZZ_WORK:-$(mktemp -d /tmp/mirda-fuzz-XXXXXX)}
mkdir -p "$work"
pids=()
for t in "${targets[@]}"; do
  if [ -z "$seconds" ] && [ -z "${RUNS[$t]:-}" ]; then
    echo "run.sh: no run count for the target $t" >&2
    exit 2
  fi
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-8}" ]; do sleep 1; done
  mkdir -p "$work/$t/corpus"
  cp -n "$here/corpus/$t/"* "$work/$t/corpus/" 2>/dev/null
  options=()
  if [ -n "$seconds" ]; then
    # In a child process, so that a finding is kept and the run goes on to its time.
    options+=(-max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  else
    options+=(-seed="$FIXED_SEED" -runs="${RUNS[$t]}")
  fi
  [ -f "$here/$t.dict" ] && options+=(-dict="$here/$t.dict")
  # The key decoder's start-up compares terminfo names by the thousand: without the comparison
  # hooks it runs four times as fast.
  [ "$t" = termkeys ] && options+=(-use_cmp=0)
  (cd "$work/$t" && "$build/bin/fuzz_$t" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/$t/" "${options[@]}" corpus > "$work/$t.log" 2>&1) &
  pids+=($!)
done
wait "${pids[@]}"
status=0
for t in "${targets[@]}"; do
  stats=$(grep -E "^#[0-9]+.*(DONE|cov:)" "$work/$t.log" | tail -1)
  seed=$(grep -oE "Seed: [0-9]+" "$work/$t.log" | head -1)
  found=$(ls "$work/$t/" | grep -E "^(crash|timeout|oom|leak)-" || true)
  echo "$t: ${stats:-no stats} (${seed:-no seed})"
  if [ -n "$found" ]; then
    echo "  FOUND: $found (see $work/$t.log)"
    status=1
  fi
done
# A temporary work directory goes when nothing was found; one named by FUZZ_WORK stays.
if [ $status -eq 0 ] && [ -z "${FUZZ_WORK:-}" ]; then
  rm -rf "$work"
else
  echo "work directory: $work"
fi
exit $status
