# bigfile.sh - sourced by the benchmarks: makes the 1 GiB text file of about 12 million lines
# in a fresh temporary directory ($work, removed at exit) and warms the page cache.
# Sets: work, file (the text file), bytes, lines_made.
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
cat "$file" >/dev/null   # warm the page cache
seconds() { date +%s.%N; }
