# Completes one command line in an interactive zsh, as a Tab typed at its
# end would, and prints the words each compadd of the completion matched, one
# a line (a word may come more than once).
# Usage: zsh -f zsh_complete.zsh FOLDER LINE
#   FOLDER holds the completion file (_engine), put first on fpath.
zmodload zsh/zpty || exit 9
folder=$1 line=$2
zpty z zsh -f -i || exit 9
zpty -w z "PS1='' PS2='' RPS1=''; unsetopt beep; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
# Each compadd also hands its matches to the terminal, between markers.
zpty -w z 'compadd() { local -a m; builtin compadd -O m "$@"; (( $#m )) && print -rn -- "<<${(j:>><<:)m}>>" >/dev/tty; builtin compadd "$@" }'
# The markers are quoted when typed, so that only their output matches, not
# the terminal's echo of what was typed.
zpty -w z "print -r -- RE''ADY"
zpty -r z out '*READY*' || exit 8
# The keys are read in order: the completion is over when the line is
# cleared and the next command runs.
zpty -n -w z "$line"$'\t\C-u'"print -r -- DO''NE"$'\n'
zpty -r z out '*DONE*' || exit 8
zpty -d z
for word in ${(f)"$(print -r -- $out | grep -o '<<[^<>]*>>')"}; do
  print -r -- ${${word#<<}%>>}
done
