#!/usr/bin/env bash
# Makes the README's pictures of the viewer with the project itself: doc/viewer.png, the
# headless runner's host running SHOW on the README, written as a PNG in the CGA colours with
# the PC's console font (Debian package console-data), and doc/viewer-utf8.png, SHOW on a
# UTF-8 file with --charset utf-8 (Unifont's glyphs, Debian package unifont).  Build first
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
cat > "$data/notes.txt" <<'NOTES'
Café crème brûlée, crêpes Suzette, smørrebrød
Grüße aus Köln: Straße, Bäcker, Äpfel
Ελληνικά: καλημέρα κόσμε
Русский: съешь ещё этих булок
日本語: 漢字とひらがな (two columns each)
Arrows and marks: ← → ↑ ↓ • © ½ €
NOTES
printf '%s\n' '*Notes in UTF-8: mirda --charset utf-8 SHOW notes.txt' '*' '*SHOW notes.txt' > "$data/field"
status=0
"$mirda" --headless --host --charset utf-8 --data "$data" --field "$data/field" --set cursor_row=3 \
  --time '2026-01-05 09:30:00' --png doc/viewer-utf8.png --keys "<F2>" >/dev/null || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then exit 1; fi
echo "wrote doc/viewer-utf8.png"
