# bigfile.sh - sourced by the benchmarks: makes the 1 GiB text file of about 12 million lines
# in a fresh temporary directory ($work, removed at exit) and warms the page cache.
# Sets: work, file (the text file), bytes, lines_made; defines seconds, timed, median and
# spread (bench/timing.sh) and, for a benchmark that has set $mirda, run, best and most (the
# headless runs timed with GNU time).
work=$(mktemp -d /tmp/mirda-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
file=$work/big.txt
mkdir "$work/scratch"
# About 89 bytes a line: 12 million lines make 1 GiB.
awk 'BEGIN {
  pad = "the quick brown fox jumps over the lazy dog, then runs around the field once more";
  for (i = 1; i <= 12064000; i++) printf "%9d %s\n", i, substr(pad, 1, 78 - (i % 7));
}' >"$file"
bytes=$(stat -c %s "$file")
lines_made=$(wc -l <"$file")
sync
# The cache is filled by reading the file back, as a file read from disk has it: the pages
# the writing left are dropped first (they make every reader of the file slower, and unevenly
# so: `wc -l` took twice its time on them).
dd if="$file" iflag=nocache count=0 status=none
cat "$file" >/dev/null   # warm the page cache
. "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y time >/dev/null
  else
    echo "$(basename "$0"): GNU time is missing; run: apt-get install time" >&2
    exit 2
  fi
fi

# run NAME KEYS FILE: one headless run; its wall time goes to $work/NAME.times, its peak
# resident memory (KiB) to $work/NAME.rss.
run() {
  local t0 t1
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/rss.txt" \
    "$mirda" --headless --scratch "$work/scratch" --data "$work/" --keys "$2" \
    --dump screen SHOW "$3" >"$work/$1.screen"
  t1=$EPOCHREALTIME
  echo "$t1 - $t0" | bc -l >>"$work/$1.times"
  cat "$work/rss.txt" >>"$work/$1.rss"
}
best() { sort -g "$work/$1.times" | head -1; }
most() { sort -n "$work/$1.rss" | tail -1; }
