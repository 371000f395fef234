#!/usr/bin/env bash
# A long fuzz run by hand: every fuzz target (or those named) of a MIRDA_FUZZ build for SECONDS
# each (default 600), from fresh random seeds, at most 8 at a time or $FUZZ_JOBS
# (tests/fuzz/run.sh), in a work directory below $TMPDIR (/tmp when not set).  What
# it finds is copied into tests/fuzz/crashes/<target>/, where every build replays it as a
# test (it fails until the fault is mended); the inputs that reached new code are merged into
# tests/fuzz/corpus/<target>/, only those that add coverage (libFuzzer's -merge), so the kept
# corpus grows minimised.  The figures of each target (runs, coverage, seed) are printed at
# the end; the logs stay in the work directory it names.
#   tests/fuzz/long.sh BUILD_DIR [SECONDS] [TARGET...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-600}
shift $(($# >= 2 ? 2 : 1))
work=$(mktemp -d -t mirda-fuzz-long-XXXXXX)
FUZZ_WORK=$work FUZZ_SECONDS=$seconds bash "$here/run.sh" "$build" "$@"
status=$?
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd "$work" && ls -d */ | tr -d /))
for t in "${targets[@]}"; do
  for f in "$work/$t"/crash-* "$work/$t"/timeout-* "$work/$t"/oom-* "$work/$t"/leak-*; do
    [ -f "$f" ] || continue
    mkdir -p "$here/crashes/$t"
    cp "$f" "$here/crashes/$t/"
    echo "$t: kept $(basename "$f") in tests/fuzz/crashes/$t/"
  done
  before=$(ls "$here/corpus/$t" | wc -l)
  "$build/bin/fuzz_$t" -merge=1 "$here/corpus/$t" "$work/$t/corpus" > "$work/$t.merge.log" 2>&1
  echo "$t: corpus $before -> $(ls "$here/corpus/$t" | wc -l) inputs"
done
echo "logs: $work"
exit $status
