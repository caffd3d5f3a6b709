#!/usr/bin/env bash
# check_completions.sh PREFIX: the installed completions offer the options, then only
# folders and Movala and Formeld files (letter case as the converter takes them): bash
# through the completion functions themselves, fish through its own completer, zsh through
# an interactive zsh on a pseudo-terminal.
set -euo pipefail
prefix=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/files" && cd "$scratch/files"
mkdir 'sub dir' assets
touch walk.movala crate.formeld 'two words.movala' walk.nexa WALK.MOVALA notes.txt \
  'sub dir/run.movala' 'sub dir/read me.txt'

# bash: the words of a command line, completed as bash-completion completes them.
bash_complete() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1/share/bash-completion/completions/$2"
    COMP_LINE=$3 COMP_POINT=${#3}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
    spec=$(complete -p "$2"); function=${spec#*-F }; function=${function%% *}
    "$function" "$2" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd "|"
  ' bash "$prefix" "$@"
}
while IFS='#' read -r line expected; do
  command=${line%% *}
  got=$(bash_complete "$command" "$line")
  [[ $got == "$expected" ]] || fail "bash: '$line' offers '$got', expected '$expected'"
done <<'TABLE'
torvex #assets|crate.formeld|sub dir|two words.movala|walk.movala
torvex --s#--scale|--skip-pause
torvex --sc#--scale
torvex --scale #
torvex --scale 2 s#sub dir
torvex-drop w#walk.movala
torvex-info --#--help|--json|--scale|--version
torvex-info --json #assets|crate.formeld|sub dir|two words.movala|walk.movala
nexa-dump --c#--check
nexa-dump --check #assets|sub dir|walk.nexa
torvex-crashlog --#--help|--version
TABLE

# fish loads completions and their helper from XDG_DATA_DIRS, for commands on PATH; the
# commands themselves are stand-ins here, since only their completions are checked.
mkdir "$scratch/bin"
for command in torvex torvex-drop torvex-info nexa-dump torvex-crashlog; do
  printf '#!/bin/sh\n' > "$scratch/bin/$command" && chmod +x "$scratch/bin/$command"
done
fish_complete() {
  PATH=$scratch/bin:$PATH XDG_DATA_DIRS=$prefix/share fish -c "complete -C'$1'" \
    | cut -f1 | LC_ALL=C sort | paste -sd '|'
}
while IFS='#' read -r line expected; do
  got=$(fish_complete "$line")
  [[ $got == "$expected" ]] || fail "fish: '$line' offers '$got', expected '$expected'"
done <<'TABLE'
torvex #assets/|crate.formeld|sub dir/|two words.movala|walk.movala
torvex --s#--scale|--skip-pause
torvex-info --j#--json
torvex-crashlog --#--help|--version
TABLE

# zsh: one interactive session lists what TAB offers after each line. Folders end in
# "/", names are quoted as zsh inserts them; the timeout keeps a stuck terminal from
# hanging the run.
zsh -n "$prefix/share/zsh/vendor-completions/_torvex" || fail "zsh cannot parse _torvex"
zsh_lines=() zsh_expected=()
while IFS='#' read -r line expected; do
  zsh_lines+=("$line") zsh_expected+=("$expected")
done <<'TABLE'
torvex #assets/|crate.formeld|sub\ dir/|two\ words.movala|walk.movala
torvex --s#--scale|--skip-pause
torvex --scale #
torvex --scale=#
torvex --scale 2 s#sub\ dir/
torvex sub\ dir/#run.movala
torvex WA#
torvex n#
torvex-drop w#walk.movala
torvex-info --#--help|--json|--scale|--version
torvex-info --json #assets/|crate.formeld|sub\ dir/|two\ words.movala|walk.movala
nexa-dump --#--all|--check|--help|--json
nexa-dump --check --#--help
nexa-dump --check #assets/|sub\ dir/|walk.nexa
torvex-crashlog --#--help|--version
torvex-crashlog notes.txt #
TABLE
zsh_got=()
mapfile -t zsh_got < <(timeout 30 zsh -f "$here/zsh_offers.zsh" "$prefix" "${zsh_lines[@]}")
((${#zsh_got[@]} == ${#zsh_lines[@]})) || fail "zsh: the session ended after ${#zsh_got[@]} of ${#zsh_lines[@]} lines"
for i in "${!zsh_lines[@]}"; do
  [[ ${zsh_got[i]} == "${zsh_expected[i]}" ]] ||
    fail "zsh: '${zsh_lines[i]}' offers '${zsh_got[i]}', expected '${zsh_expected[i]}'"
done
echo "completions offer the options and only source files and folders"
