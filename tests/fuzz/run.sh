#!/usr/bin/env bash
# Runs every fuzz target (or those named) of a MIRDA_FUZZ build for SECONDS each, on a copy of
# its corpus, all at once (at most 8 together).  Inputs that crash are left in
# WORK/<target>/crash-*; the libFuzzer log of each is WORK/<target>.log.  Exit status 1 when
# any target found something (a temporary WORK is removed when none did).
#   tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]     (WORK: $FUZZ_WORK or a temporary one)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(termkeys address fieldfile textfile range tutorial script helpfile charset pipefilter)
work=${FUZZ_WORK:-$(mktemp -d /tmp/mirda-fuzz-XXXXXX)}
mkdir -p "$work"
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 8 ]; do sleep 1; done
  mkdir -p "$work/$t/corpus"
  cp -n "$here/corpus/$t/"* "$work/$t/corpus/" 2>/dev/null
  options=()
  [ -f "$here/$t.dict" ] && options+=(-dict="$here/$t.dict")
  # The key decoder's start-up compares terminfo names by the thousand: without the comparison
  # hooks it runs four times as fast.
  [ "$t" = termkeys ] && options+=(-use_cmp=0)
  (cd "$work/$t" && "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$work/$t/" "${options[@]}" corpus > "$work/$t.log" 2>&1) &
  pids+=($!)
done
wait "${pids[@]}"
status=0
for t in "${targets[@]}"; do
  stats=$(grep -E "^#[0-9]+.*(DONE|cov:)" "$work/$t.log" | tail -1)
  found=$(ls "$work/$t/" | grep -E "^(crash|timeout|oom|leak)-" || true)
  echo "$t: ${stats:-no stats}"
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
