#!/usr/bin/env bash
# firstpage.sh - how soon `mirda SHOW FILE` shows its first page in a terminal of 80 x 25,
# against `less FILE` in the same terminal size in the same run.
#
# Makes a text file of 200,000 lines in a temporary directory whose lines hold no blank (so
# that a line's text reaches the terminal whole, however a program moves its cursor), then
# starts each program in a fresh pseudo-terminal of 80 x 25 (TERM=xterm), in turn
# (alternating, ROUNDS times each, 15 by default), and times from the start until line 20's
# text has come out of the terminal: both show it on their first page.  Each program is then
# ended (less by q, mirda by Enter and F4, or else by SIGKILL).  Medians count, and the
# spread (lowest-highest) is printed, with the number of processors.  Target: mirda at most
# 1.5 x less.
#
# Usage: bench/firstpage.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mirda=$build/bin/mirda
[ -x "$mirda" ] || { echo "firstpage.sh: no $mirda; build first" >&2; exit 2; }
command -v less >/dev/null || { echo "firstpage.sh: less is missing" >&2; exit 2; }
command -v python3 >/dev/null || { echo "firstpage.sh: python3 is missing" >&2; exit 2; }
rounds=${ROUNDS:-15}

work=$(mktemp -d /tmp/mirda-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 1; i <= 200000; i++) printf "%09d-the-quick-brown-fox-jumps-over-the-lazy-dog\n", i }' \
  >"$work/text.txt"
cat "$work/text.txt" >/dev/null

python3 - "$mirda" "$work" "$rounds" <<'PY'
import fcntl, os, pty, select, signal, statistics, struct, sys, termios, time

mirda, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
MARK = b"000000020-the-quick"
env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "HOME": work, "LANG": "C.UTF-8"}

def first_page(argv, quit_keys):
    """Seconds from the start of argv in an 80 x 25 terminal until MARK came out."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(master)
        os.chdir(work)
        os.execve(argv[0], argv, env)
    os.close(slave)
    seen, took = b"", None
    while took is None and time.monotonic() - start < 10:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
            if MARK in seen:
                took = time.monotonic() - start
    for key in quit_keys:
        try:
            os.write(master, key)
        except OSError:
            pass
        time.sleep(0.05)
    for _ in range(40):
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            break
        try:
            os.read(master, 65536) if select.select([master], [], [], 0.05)[0] else None
        except OSError:
            pass
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    os.close(master)
    if took is None:
        sys.exit("firstpage.sh: %s never showed line 20" % argv[0])
    return took

less = ["/usr/bin/less", "text.txt"]
show = [mirda, "SHOW", "text.txt"]
first_page(less, [b"q"]); first_page(show, [b"\r", b"\x1bOS", b"n"])  # warm-up
times = {"less": [], "mirda": []}
for _ in range(rounds):
    times["less"].append(first_page(less, [b"q"]))
    times["mirda"].append(first_page(show, [b"\r", b"\x1bOS", b"n"]))
med = {k: statistics.median(v) for k, v in times.items()}
print("processors:   %d; %d rounds, medians (spread)" % (len(os.sched_getaffinity(0)), rounds))
for k in ("less", "mirda"):
    print("%-13s %.1f ms  (%.1f-%.1f)" % (k + ":", med[k] * 1000, min(times[k]) * 1000, max(times[k]) * 1000))
print("ratio:        %.2f  (target at most 1.5)" % (med["mirda"] / med["less"]))
PY
