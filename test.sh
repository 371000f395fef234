#!/usr/bin/env bash
# Builds the project (installing what it needs) and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
cd "$here/${BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" --timeout 600
