# completion.bash - bash completion of mirda's command line, installed as
# share/bash-completion/completions/mirda (bash-completion loads it on the first Tab after
# "mirda"; or: source it).
#
# The options and the values they take are read from `mirda --help` (the usage text lists
# every option of the one table, a value's name after it), once per shell.  Completed:
# options where an option may stand; directories after --data, --dot, --scratch, --system;
# file names after the options that take a file; --dump's words; the commands (SHOW, INSERT,
# DELETE, pointpick) or a file as the first word; after SHOW a file name, "-" or "*".

# Fills _mirda_options and _mirda_valued (the options that take a value) from the usage text
# of the mirda program $1.
_mirda_read_usage() {
  _mirda_options=() _mirda_valued=()
  local line name
  while IFS= read -r line; do
    [[ $line =~ ^\ \ (--[a-z-]+)(,\ -[a-z])?(\ [^ ].*)?$ ]] || continue
    name=${BASH_REMATCH[1]}
    _mirda_options+=("$name")
    [[ -n ${BASH_REMATCH[3]} ]] && _mirda_valued+=("$name")
  done < <("$1" --help 2>/dev/null)
}

# True when $1 is an option that takes a value.
_mirda_takes_value() {
  local o
  for o in "${_mirda_valued[@]}"; do [[ $o == "$1" ]] && return 0; done
  return 1
}

_mirda() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  if ((${#_mirda_options[@]} == 0)); then
    local program=${COMP_WORDS[0]}
    program=${program/#\~/$HOME}
    _mirda_read_usage "$program"
  fi
  # The value of an option.
  case $prev in
    --data|--dot|--scratch|--system)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return 0 ;;
    --record|--play|--field|--tutorial|--png|--picture)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return 0 ;;
    --dump)
      mapfile -t COMPREPLY < <(compgen -W "screen shown attrs field vars graphics all" -- "$cur"); return 0 ;;
  esac
  if _mirda_takes_value "$prev"; then return 0; fi
  # Where the options end, and the command's first word.
  local i word first=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -- ]]; then first=$((i + 1)); break; fi
    if [[ $word == -?* ]]; then
      _mirda_takes_value "$word" && ((i++))
      continue
    fi
    first=$i
    break
  done
  if ((first == 0)) || ((first == COMP_CWORD)); then
    if [[ $cur == -* ]] && ((first == 0)); then
      mapfile -t COMPREPLY < <(compgen -W "${_mirda_options[*]}" -- "$cur")
      return 0
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -W "SHOW INSERT DELETE pointpick" -- "$cur"; compgen -f -- "$cur")
    return 0
  fi
  local command=${COMP_WORDS[first]}
  if [[ ${command^^} == SHOW ]] && ((COMP_CWORD == first + 1)); then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -W "- '*'" -- "$cur"; compgen -f -- "$cur")
    return 0
  fi
  if [[ ${command^^} == SHOW || ${command^^} == INSERT || ${command^^} == DELETE ]]; then
    return 0  # a line number or a count
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _mirda mirda
