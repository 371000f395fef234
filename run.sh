#!/usr/bin/env bash
# Builds the project (installing what it needs) and starts the host editor viewing the README,
# or running the command given as arguments:  ./run.sh [WORD...]
# ./run.sh --install [PREFIX] installs mirda (default prefix /usr/local): mirda in PREFIX/bin,
# the programs it runs in PREFIX/libexec/mirda, the manual page in PREFIX/share/man/man1.
# ./run.sh --tour plays the guided tour.
# ./run.sh --deb builds a Debian package of mirda (cpack -G DEB) and prints its path.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" >&2
cd "$here"
if [ "${1:-}" = --install ]; then
  exec cmake --install "$here/build" ${2:+--prefix "$2"}
fi
if [ "${1:-}" = --deb ]; then
  (cd "$here/build" && cpack -G DEB >&2)
  ls "$here"/build/mirda_*.deb
  exit 0
fi
if [ $# -eq 0 ]; then set -- SHOW README.md; fi
exec "$here/build/bin/mirda" "$@"
