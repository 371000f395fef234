#!/usr/bin/env bash
# idle.sh - what a module waiting for a key costs in a real terminal.
#
# Starts `mirda SHOW FILE` (the host showing the viewer, which waits for a key) and `less FILE`
# side by side in a private tmux server, lets both settle, then leaves them alone for
# $DURATION seconds (default 10), the host editor alone (`mirda`, waiting for a key) beside
# them, and reads each process's own accounting before and after:
# utime + stime from /proc/PID/stat (every thread; clock ticks) and the run time from
# /proc/PID/task/*/schedstat (nanoseconds).  Host and module are counted together.  Target:
# at most 0.2% of a core.  Then it types a key into each and times how long until the screen
# shows the next page (read with capture-pane, so a few milliseconds of that are tmux's).
#
# Usage: bench/idle.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mirda=$build/bin/mirda
duration=${DURATION:-10}
[ -x "$mirda" ] || { echo "idle.sh: no $mirda; build first" >&2; exit 2; }
command -v tmux >/dev/null || { echo "idle.sh: tmux is missing" >&2; exit 2; }
command -v less >/dev/null || { echo "idle.sh: less is missing" >&2; exit 2; }

work=$(mktemp -d /tmp/mirda-idle-XXXXXX)
socket=mirda-idle-$$
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
for i in $(seq 1 2000); do echo "line $i of the idle benchmark's file"; done >"$work/text.txt"

cd "$work"
tm new-session -d -s idle -x 80 -y 25 "exec $mirda SHOW text.txt"
tm new-window -d -t idle:1 "exec less text.txt"
tm new-window -d -t idle:2 "exec $mirda"
host_pid=$(tm list-panes -t idle:0 -F '#{pane_pid}')
less_pid=$(tm list-panes -t idle:1 -F '#{pane_pid}')
alone_pid=$(tm list-panes -t idle:2 -F '#{pane_pid}')

# The module: the host's child.
module_pid=
for i in $(seq 1 100); do
  module_pid=$(cat /proc/"$host_pid"/task/*/children 2>/dev/null | tr ' ' '\n' | grep -m1 . || true)
  [ -n "$module_pid" ] && tm capture-pane -p -t idle:0 | grep -q "line 20 of" && break
  sleep 0.05
done
[ -n "$module_pid" ] || { echo "idle.sh: the viewer did not start" >&2; exit 1; }
sleep 2   # let both settle

ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat; }   # utime + stime, every thread
run_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }
hz=$(getconf CLK_TCK)

t0=$(date +%s.%N)
h0=$(ticks "$host_pid"); m0=$(ticks "$module_pid"); l0=$(ticks "$less_pid"); a0=$(ticks "$alone_pid")
hn0=$(run_ns "$host_pid"); mn0=$(run_ns "$module_pid"); ln0=$(run_ns "$less_pid"); an0=$(run_ns "$alone_pid")
sleep "$duration"
h1=$(ticks "$host_pid"); m1=$(ticks "$module_pid"); l1=$(ticks "$less_pid"); a1=$(ticks "$alone_pid")
hn1=$(run_ns "$host_pid"); mn1=$(run_ns "$module_pid"); ln1=$(run_ns "$less_pid"); an1=$(run_ns "$alone_pid")
t1=$(date +%s.%N)
wall=$(echo "$t1 - $t0" | bc -l)

percent() { echo "100 * $1 / $wall" | bc -l; }
mirda_ticks=$((h1 - h0 + m1 - m0))
mirda_ns=$((hn1 - hn0 + mn1 - mn0))
less_ticks=$((l1 - l0))
less_ns=$((ln1 - ln0))
echo "cores: $(nproc); idle for $(printf %.1f "$wall") s; a clock tick is 1/$hz s"
printf 'mirda + show: %3d ticks (host %d, module %d) = %.3f%%; run time %.1f ms = %.4f%% of a core\n' \
  "$mirda_ticks" $((h1 - h0)) $((m1 - m0)) "$(percent "$mirda_ticks / $hz")" \
  "$(echo "$mirda_ns / 1000000" | bc -l)" "$(percent "$mirda_ns / 1000000000")"
printf 'mirda alone:  %3d ticks = %.3f%%; run time %.1f ms = %.4f%% of a core (the editor waiting for a key)\n' \
  $((a1 - a0)) "$(percent "$((a1 - a0)) / $hz")" \
  "$(echo "$((an1 - an0)) / 1000000" | bc -l)" "$(percent "$((an1 - an0)) / 1000000000")"
printf 'less:         %3d ticks = %.3f%%; run time %.1f ms = %.4f%% of a core\n' \
  "$less_ticks" "$(percent "$less_ticks / $hz")" \
  "$(echo "$less_ns / 1000000" | bc -l)" "$(percent "$less_ns / 1000000000")"
printf 'target: mirda + show at most 0.2%% of a core: %s\n' \
  "$(echo "100 * $mirda_ns / 1000000000 / $wall <= 0.2" | bc -l | sed 's/1/met/; s/0/MISSED/')"

# A key into each: milliseconds until the next page shows.
key_ms() {   # window, key, text the next page shows
  local start now
  start=$(date +%s%N)
  tm send-keys -t "idle:$1" "$2"
  for i in $(seq 1 1000); do
    tm capture-pane -p -t "idle:$1" | grep -q "$3" && break
  done
  now=$(date +%s%N)
  echo $(( (now - start) / 1000000 ))
}
printf 'key to next page: mirda %s ms, less %s ms (capture-pane polling included)\n' \
  "$(key_ms 0 PgDn 'line 40 of')" "$(key_ms 1 Space 'line 40 of')"
