# bash completion for quillo: the verbs, then each verb's options, the
# values of --syntax and --from, and file names.
_quillo() {
  local cur prev verb i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  verb=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      pack|source|bin|png|show) verb=${COMP_WORDS[i]}; break ;;
    esac
  done
  case $prev in
    -o|--output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --syntax) COMPREPLY=($(compgen -W 'gnu asm80 sjasmplus spasm pasmo z80asm c' -- "$cur")); return ;;
    --from) COMPREPLY=($(compgen -W 'packed bin source png' -- "$cur")); return ;;
    --label|--block|--columns|--scale|--threshold) return ;;
  esac
  if [ -z "$verb" ]; then
    COMPREPLY=($(compgen -W 'pack source bin png show --help --version' -- "$cur"))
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
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _quillo quillo
