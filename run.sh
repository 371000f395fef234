#!/usr/bin/env bash
# Builds the project (installing what it needs) and starts the host editor viewing the README,
# or running the command given as arguments:  ./run.sh [WORD...]; ./run.sh --tour plays the
# guided tour.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" >&2
cd "$here"
if [ $# -eq 0 ]; then set -- SHOW README.md; fi
exec "$here/build/bin/mirda" "$@"
