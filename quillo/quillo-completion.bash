# bash completion for quillo: the verbs, then each verb's options, the
# values of the options that take one (after a space or an '='), and file
# names. It needs nothing from the bash-completion package, which loads it.

# The long option NAME (without its --) stands for, as quillo reads it:
# itself, or the one option it is the start of; nothing for none or more.
_quillo_long() {
  local each found=
  for each in output force quiet from syntax label index invert threshold block columns scale numbers ascii \
    help version; do
    if [ "$each" = "$1" ]; then
      echo "$each"
      return
    fi
    if [[ $each == "$1"* ]]; then
      [ -n "$found" ] && return
      found=$each
    fi
  done
  echo "$found"
}

# OPTION as quillo reads it: --syn is --syntax, and -fo (short options
# bundled, -o last) is -o; anything else as it stands.
_quillo_option() {
  if [[ $1 == --?* ]]; then
    echo "--$(_quillo_long "${1#--}")"
  elif [[ $1 =~ ^-[fq]*o$ ]]; then
    echo -o
  else
    echo "$1"
  fi
}

# Whether OPTION takes the next word as its value (--index only a number,
# which is left to the input's completion).
_quillo_takes_value() {
  case $(_quillo_option "$1") in
    -o | --output | --syntax | --from | --label | --threshold | --block | --columns | --scale) return 0 ;;
  esac
  return 1
}

# The words OPTION (as quillo reads it) takes as its value.
_quillo_words() {
  case $1 in
    --syntax) echo 'gnu asm80 sjasmplus spasm pasmo z80asm c' ;;
    --from) echo 'packed bin source png' ;;
    --index) echo '1 2 4 8 16 32 64 128' ;;
  esac
}

# COMPREPLY: the values OPTION takes that start with CUR; status 1 for an
# option that takes no value.
_quillo_values() {
  local option
  option=$(_quillo_option "$1")
  case $option in
    -o | --output)
      mapfile -t COMPREPLY < <(compgen -f -- "$2")
      ;;
    --syntax | --from | --index | --label | --threshold | --block | --columns | --scale)
      # Words, not files: no / after one that happens to name a folder.
      compopt +o filenames 2> /dev/null
      mapfile -t COMPREPLY < <(compgen -W "$(_quillo_words "$option")" -- "$2")
      ;;
    *) return 1 ;;
  esac
}

_quillo() {
  local cur prev verb='' i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  # The verb is the first word that is no option, no option's value and no
  # '=' (quillo --from png pack: pack).
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      =) ((i++)) ;;
      -*) [ "${COMP_WORDS[i+1]}" != = ] && _quillo_takes_value "${COMP_WORDS[i]}" && ((i++)) ;;
      *) verb=${COMP_WORDS[i]}; break ;;
    esac
  done
  # --syntax=pa: bash splits the word at the '=' (it is in COMP_WORDBREAKS),
  # so the option is the word before the '=' and the value the word after
  # it; where '=' breaks no word, the word holds both, and so must the reply.
  if [ "$cur" = = ] && [[ $prev == --* ]]; then
    _quillo_values "$prev" ""
    return
  fi
  if [ "$prev" = = ] && ((COMP_CWORD > 2)) && [[ ${COMP_WORDS[COMP_CWORD-2]} == --* ]]; then
    _quillo_values "${COMP_WORDS[COMP_CWORD-2]}" "$cur"
    return
  fi
  if [[ $cur == --*=* ]]; then
    _quillo_values "${cur%%=*}" "${cur#*=}" && COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}")
    return
  fi
  if _quillo_takes_value "$prev"; then
    _quillo_values "$prev" "$cur"
    return
  fi
  if [ -z "$verb" ]; then
    mapfile -t COMPREPLY < <(compgen -W 'pack source bin png show --help --version' -- "$cur")
    return
  fi
  if [[ $cur == -* ]]; then
    local options='-o --output -f --force -q --quiet --from --invert --threshold --block --help'
    case $verb in
      pack) options+=' --syntax --label --index' ;;
      source) options+=' --syntax --label' ;;
      png) options+=' --columns --scale' ;;
      show) options+=' --columns --numbers --ascii' ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  # The input, and after --index its K as well.
  if [ "$(_quillo_option "$prev")" = --index ]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_quillo_words --index)" -- "$cur")
  fi
  mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -F _quillo quillo
