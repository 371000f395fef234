#!/usr/bin/env bash
# Makes the README's picture of the viewer, doc/viewer.png, with the project itself: the
# headless runner's host runs SHOW on the README and writes the screen as a PNG in the CGA
# colours with the PC's console font (Debian package console-data).  Build first
# (./test.sh or scripts/setup.sh); BUILD_DIR names another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
mirda=${BUILD_DIR:-build}/bin/mirda
# A data directory of a fixed name, so the header line reads the same on every machine.
data=/tmp/mirda-readme
if [ -e "$data" ]; then
  echo "$0: $data is in the way; remove it first" >&2
  exit 1
fi
mkdir "$data"
trap 'rm -rf "$data"' EXIT
cp README.md "$data/README.md"
printf '%s\n' '*Notes: read the README first, then try the tour (mirda --tour).' '*' \
  '*SHOW README.md' > "$data/field"
status=0
# The viewer waits for a key when the script has none left: the runner ends it there (3).
"$mirda" --headless --host --data "$data" --field "$data/field" --set cursor_row=3 \
  --time '2026-01-05 09:30:00' --png doc/viewer.png --keys "<F2>SThe viewer's keys<Enter>" >/dev/null || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then exit 1; fi
echo "wrote doc/viewer.png"
