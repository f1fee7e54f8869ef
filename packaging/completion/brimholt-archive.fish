# fish completion for brimholt-archive: the bash completion installed beside
# it answers, so that both shells offer the same words (commands, options,
# ROM images, archive numbers), read from the program's own --help.
function __brimholt_archive_complete
    set -l script (path resolve (status dirname)/../../bash-completion/completions/brimholt-archive)
    set -l words (commandline -opc) (commandline -ct)
    bash --norc --noprofile -c 'source "$1" || exit; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _brimholt_archive; for word in "${COMPREPLY[@]}"; do [[ -d $word ]] && word+=/; printf "%s\n" "$word"; done' \
        bash $script $words 2>/dev/null
end
complete -c brimholt-archive -f -a '(__brimholt_archive_complete)'
