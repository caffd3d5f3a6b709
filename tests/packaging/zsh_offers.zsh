# zsh -f zsh_offers.zsh PREFIX LINE...: what an interactive zsh lists for each LINE when
# TAB is pressed after it, with compinit run over PREFIX's installed completions and zsh's
# own completion system. One line of output per LINE: the offers, sorted and joined by
# "|", folders with a trailing "/", options without their descriptions, names as the
# listing shows them (quoted as zsh would insert them). Run it in the folder whose files
# are to be offered.
#
# The shell is a real one on a pseudo-terminal (zsh/zpty), so the whole completion system
# runs as it does for a user; only the listing is made easy to read: complist wraps each
# entry in markers, and TAB lists rather than inserts, so that one offer is listed too.

if [[ $1 == --in-session ]]; then
  # Sourced by the interactive shell on the terminal.
  PS1='<PROMPT>' PS2= RPS1=
  unsetopt zle_bracketed_paste
  stty columns 100 rows 100
  # The installed completions first, then zsh's own completion system; the completions of
  # other programs are left out, which halves the time compinit takes.
  fpath=($2/share/zsh/vendor-completions ${(M)fpath:#*/Completion(|/Base|/Unix|/Zsh)})
  autoload -Uz compinit && compinit -u -D
  zmodload zsh/complist
  zstyle ':completion:*:default' list-colors 'no=<NO>' 'fi=<FI>' 'di=<DI>' 'ln=<LN>' \
    'pi=<PI>' 'so=<SO>' 'bd=<BD>' 'cd=<CD>' 'ex=<EX>' 'mi=<MI>' 'or=<OR>' \
    'lc=<LC>' 'rc=<RC>' 'ec=<EC>'
  # The listing is drawn at the next redisplay, so the end marker follows that; then
  # the line is cleared for the next one.
  list-then-mark() { zle list-choices; zle -R; print -rn -- '<END>'; BUFFER=; zle -R }
  zle -N list-then-mark
  bindkey '^I' list-then-mark
  # Built from parts, so that the echo of the typed command is not taken for it.
  print -r -- "<READ""Y>"
  return
fi

setopt extended_glob
zmodload zsh/zpty || exit 1
prefix=$1
shift
export LC_ALL=C TERM=vt100
zpty -b session zsh -f -i
zpty -w session "source ${(q)0} --in-session ${(q)prefix}"
zpty -r session output '*<READY>*' || exit 1
for line in "$@"; do
  zpty -n -w session "$line"$'\t'
  zpty -r session output '*<END>*' || exit 1
  offers=()
  # Each listed entry is <LC><KIND><RC>text<EC>; padding and type marks have the kind 0.
  for entry in ${(s:<LC>:)output}; do
    [[ $entry == (#b)'<'([A-Z][A-Z])'><RC>'(*)'<EC>'* ]] || continue
    case $match[1] in
      DI) offers+=("$match[2]/") ;;
      NO) offers+=("${match[2]%% *}") ;;
      *) offers+=("$match[2]") ;;
    esac
  done
  print -r -- ${(j:|:)${(o)offers}}
done
zpty -d session
