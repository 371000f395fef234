#!/usr/bin/env bash
# Records the guided tour from its key list through the system itself, so the tour follows
# the keys as the programs read them:
#   scripts/tour.sh BIN_DIR KEY_LIST TEXT OUT
# BIN_DIR holds the built programs, KEY_LIST is scripts/tour.keys, TEXT the file the tour
# views (copied as README.md into the recording's data directory, as `mirda --tour` does),
# OUT the tutorial file written.
#
# The headless runner's host records all the keys of the list in one run.  Every key a
# program reads goes into the recording as one byte, so the recording is as long as the list
# has keys, and a tutorial command line (@) goes in after as many bytes as there are keys
# above it.  A recording of another length (a key read where no recording is made, such as
# a "Press any key" wait) is refused: the list has to change.
set -euo pipefail
export LC_ALL=C.UTF-8  # a character of the key list is one key, whatever its bytes
if [ $# -ne 4 ]; then
  echo "usage: $0 BIN_DIR KEY_LIST TEXT OUT" >&2
  exit 2
fi
bin=$1 list=$2 text=$3 out=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The number of keys the runner types for key script $1: one for each character and each
# <Name>; braces, waits, snapshots and mouse actions type none.
count_keys() {
  local s=$1 n=0 name
  while [ -n "$s" ]; do
    if [[ $s =~ ^\<([^\>]*)\> ]]; then
      name=${BASH_REMATCH[1]}
      case "$name" in
        'wait '* | snap | 'mouse '* | 'press '* | release) ;;
        *) n=$((n + 1)) ;;
      esac
      s=${s:${#BASH_REMATCH[0]}}
    else
      case "${s:0:1}" in '{' | '}') ;; *) n=$((n + 1)) ;; esac
      s=${s:1}
    fi
  done
  echo "$n"
}

script=""      # the keys of the whole list
commands=()    # "KEYS_BEFORE BYTES_FILE" for each command line
number=0
while IFS= read -r line || [ -n "$line" ]; do
  number=$((number + 1))
  case "$line" in
    '' | '#'*) ;;
    @*)
      letter=${line:1:1}
      argument=${line:2}
      argument=${argument# }
      case "$letter" in
        W | D | M | s | t) ;;
        *) echo "$list:$number: no tutorial command @$letter" >&2; exit 1 ;;
      esac
      if [[ "$argument" == *@* ]]; then
        echo "$list:$number: an @ would end the argument early" >&2
        exit 1
      fi
      printf '\001T%s%s@' "$letter" "$argument" > "$work/command$number"
      commands+=("$(count_keys "$script") $work/command$number")
      ;;
    *) script+=$line ;;
  esac
done < "$list"

mkdir "$work/data"
cp "$text" "$work/data/README.md"
status=0
# The runner ends the host when the keys have run out (status 3): that is the tour's end.
"$bin/mirda" --headless --host --data "$work/data" --record "$work/recording" --keys "$script" \
  >/dev/null 2>"$work/errors" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
  echo "$0: recording the tour failed:" >&2
  cat "$work/errors" >&2
  exit 1
fi
keys=$(count_keys "$script")
recorded=$(stat -c %s "$work/recording")
if [ "$recorded" -ne "$keys" ]; then
  echo "$0: $keys keys typed but $recorded recorded: a key of $list was read unrecorded" >&2
  exit 1
fi

: > "$work/tour"
taken=0
for entry in "${commands[@]}"; do
  before=${entry%% *}
  if [ "$before" -gt "$taken" ]; then
    tail -c +"$((taken + 1))" "$work/recording" | head -c "$((before - taken))" >> "$work/tour"
    taken=$before
  fi
  cat "${entry#* }" >> "$work/tour"
done
tail -c +"$((taken + 1))" "$work/recording" >> "$work/tour"
mkdir -p "$(dirname "$out")"
cp "$work/tour" "$out.new"
mv "$out.new" "$out"
