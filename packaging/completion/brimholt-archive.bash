# bash completion for brimholt-archive: its commands, their options and the
# values an option lists (--bpp 1|2|4|8|8l), ROM images (*.smc, *.sfc),
# patches (*.bps, *.ips), PNG pictures and, after a ROM, the ROM's archive
# numbers (also for --palette ARCHIVE[:OFFSET]). The
# commands, options and operands are read from the program's own --help, so
# that new ones complete without a change here.

# The commands of the "Commands:" list of `PROGRAM --help`.
_brimholt_archive_commands() {
  "$1" --help 2>/dev/null |
    awk '/^Commands:$/ { listed = 1; next } /^[^ ]/ { listed = 0 } listed && /^  [^ ]/ { print $1 }'
}

# "OPTION VALUE" for every option of a command's help ("-o, --output DIR",
# "--bpp 1|2|4|8|8l"), VALUE empty for an option that takes none.
_brimholt_archive_options() {
  awk '/^  -/ {
    term = substr($0, 3); sub(/  .*/, "", term)
    n = split(term, word, /[ ,]+/); value = (n > 1 && word[n] !~ /^-/) ? word[n] : ""
    for (i = 1; i <= n; i++) if (word[i] ~ /^-/) print word[i], value
  }' <<<"$1"
}

# The operands of a command's usage line (and the lines indented under it
# that continue it) in order ("ROM", "ARCHIVE...", "FILE"), without the
# options and their values.
_brimholt_archive_operands() {
  awk 'NR == 1 { if (!/^Usage: /) exit; usage = $0; next }
  /^       [^ ]/ { usage = usage " " $0; next }
  { exit }
  END {
    n = split(usage, word, /[][(){}| ]+/)
    for (i = 4; i <= n; i++) {
      if (word[i] ~ /^-/) { if (word[i + 1] ~ /^[A-Z]/) i++ }
      else if (word[i] ~ /^[A-Z]/) print word[i]
    }
  }' <<<"$1"
}

_brimholt_archive_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "$@" -- "$cur")
}

# The files that compgen's filter $1 (as -X takes it) keeps, and every
# folder, where such files may lie.
_brimholt_archive_files_and_folders() {
  _brimholt_archive_files -f -X "$1"
  mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
}

_brimholt_archive() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$(_brimholt_archive_commands "$program")" -- "$cur")
    fi
    return
  fi

  local help option value
  help=$("$program" "${COMP_WORDS[1]}" --help 2>/dev/null) || return
  local -A values=([-h]='' [--help]='')
  while read -r option value; do values[$option]=$value; done < <(_brimholt_archive_options "$help")

  # The operands so far: every word that is neither an option nor its value.
  local -a operands=()
  local i word ended=0
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((!ended)) && [[ $word == -- ]]; then ended=1
    elif ((!ended)) && [[ $word == -?* ]]; then
      [[ $word != *=* && -n ${values[$word]-} ]] && ((i++))
    else operands+=("$word")
    fi
  done

  local kind
  if ((!ended)) && [[ $prev == -?* && -n ${values[$prev]-} ]]; then
    kind=${values[$prev]}
  elif ((!ended)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${!values[*]}" -- "$cur")
    return
  else
    local -a names
    mapfile -t names < <(_brimholt_archive_operands "$help")
    local count=${#operands[@]} last=$((${#names[@]} - 1))
    if ((count < ${#names[@]})); then kind=${names[count]}
    elif ((last >= 0)) && [[ ${names[last]} == *... ]]; then kind=${names[last]}
    else return
    fi
  fi

  kind=${kind%...}
  kind=${kind%%\[*}  # ARCHIVE[:OFFSET], FILE[:OFFSET]: what comes first
  case $kind in
    *'|'*) mapfile -t COMPREPLY < <(compgen -W "${kind//|/ }" -- "$cur") ;;
    ROM) _brimholt_archive_files_and_folders '!*.[sS][mMfF][cC]' ;;
    PATCH) _brimholt_archive_files_and_folders '!*.[bBiI][pP][sS]' ;;
    *.png | PICTURE | IMAGE) _brimholt_archive_files_and_folders '!*.[pP][nN][gG]' ;;
    ARCHIVE)
      local rom=${operands[0]-}
      [[ $rom == "~/"* ]] && rom=$HOME/${rom#"~/"}
      [[ -f $rom ]] || return
      mapfile -t COMPREPLY < <(compgen -W "$("$program" list "$rom" 2>/dev/null | awk '/^[0-9]+ / { print $1 }')" -- "$cur")
      ;;
    COMMAND) mapfile -t COMPREPLY < <(compgen -W "$(_brimholt_archive_commands "$program")" -- "$cur") ;;
    DIR) _brimholt_archive_files -d ;;
    *) _brimholt_archive_files -f ;;
  esac
}

complete -F _brimholt_archive brimholt-archive
