#!/usr/bin/env bash
# CONNECT as a user meets it: the program at 80x25 in tmux with COM1 on a
# local shell (the README's first command), running commands, vim and less
# there, the mode line, the escape commands, a session log, and SIGTERM in
# the middle of a session.
. "$(dirname "$0")/lib.sh"

SHELL_LINE="exec:stty sane; PS1='\$ ' exec bash --norc --noprofile -i"
MODE_LINE="Esc chr: ^], Port: 1, Speed: 9600, Parity: None, Echo: Lcl, Type ^]? for Help"

# check WHAT GOT WANTED
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: got '$2', expected '$3'"
    failures=$((failures + 1))
  fi
}

# wait_row NAME ROW TEXT: until row ROW reads exactly TEXT.
wait_row() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ "$(screen_of "$1" | sed -n "$(($2 + 1))p" | sed 's/[[:space:]]*$//')" = "$3" ] && return 0
    sleep 0.05
  done
  expect_row "$1" "$2" "$3"
}

# The shell in the pane, around the program, prompts with a bare "%".
wait_for_outer_shell() {
  local i
  for ((i = 0; i < 200; i++)); do
    screen_of main | grep -qx '%' && return 0
    sleep 0.05
  done
  echo "FAIL: the pane's shell never came back"
  failures=$((failures + 1))
}

start_session main "env PS1='% ' bash --norc --noprofile"
# The program's pid is the subshell's, which execs it.
tm send-keys -t main "stty -a > before.txt; clear; (echo \$BASHPID > varlin.pid; exec $VARLIN --com1 \"$SHELL_LINE\")" Enter
wait_for main "Varlin-MS>"
tm send-keys -t main "connect" Enter
wait_for main "[Connecting to host, type Control-] C to return to PC]"
wait_for_shell main
expect_row main 24 "$MODE_LINE"

# A command's output, and the terminal type the shell was given.
tm send-keys -t main "echo \"term is \$TERM\"; printf 'a\\tb\\n'" Enter
wait_for main "term is varlin-h19"
wait_for main "a       b"

# vim: open, type, save, quit; the file holds what was typed.
tm send-keys -t main "vim -u NONE -N -i NONE notes.txt" Enter
wait_for main 'notes.txt'
tm send-keys -t main "ifirst line" Enter "second line" Escape
wait_for main "second line"
expect_row main 0 "first line"
tm send-keys -t main ":wq" Enter
wait_for main '2L, 23B written'
wait_for_shell main
check "file written by vim" "$(cat "$WORK/notes.txt")" $'first line\nsecond line'

# less: a page, the next page, quit.
seq 1 100 > "$WORK/numbers.txt"
tm send-keys -t main "less numbers.txt" Enter
wait_for main "numbers.txt"
expect_row main 0 "1"
expect_row main 22 "23"
tm send-keys -t main " "
wait_for main "46"
expect_row main 0 "24"
tm send-keys -t main "q"
wait_for_shell main

# Scroll-back: PgDn looks back a screenful, End comes back. After the
# clear, lines 1 to 17 have scrolled off the top, above what 101-130 left.
tm send-keys -t main "seq 101 130" Enter
wait_row main 22 "130"
tm send-keys -t main "clear; seq 1 40" Enter
wait_row main 22 "40"
wait_row main 23 '$'
tm send-keys -t main PgDn
wait_row main 23 "17"
expect_row main 7 "1"
tm send-keys -t main End
wait_row main 22 "40"
expect_row main 23 '$'
expect_row main 0 "18"

# The mode line goes and comes back with F11 (the keypad +).
tm send-keys -t main F11
for ((i = 0; i < 100; i++)); do
  [ -z "$(screen_of main | sed -n 25p | tr -d ' ')" ] && break
  sleep 0.05
done
expect_row main 24 ""
tm send-keys -t main F11
wait_for main "$MODE_LINE"

# Escape then S shows the status until a space; escape then C closes.
tm send-keys -t main C-] s
wait_for main "Type space to continue"
expect_row main 0 " HEATH-19 emulation On                   Local echo Off"
tm send-keys -t main " "
wait_for main "$MODE_LINE"
tm send-keys -t main C-] c
wait_for main "Varlin-MS>"

# LOG, some output, CLOSE: the log holds the session and one Ctrl-Z.
tm send-keys -t main "log session.log" Enter
tm send-keys -t main "connect" Enter
wait_for main "$MODE_LINE"
tm send-keys -t main "echo logged-\$((6*7))" Enter
wait_for main "logged-42"
tm send-keys -t main C-] c
tm send-keys -t main "close" Enter
# The log may reach the disk while CONNECT runs; CLOSE is done when the
# Ctrl-Z that ends it is there.
for ((i = 0; i < 100; i++)); do
  [ "$(tail -c 1 "$WORK/SESSION.LOG" 2>/dev/null | od -An -c | tr -d ' ')" = "032" ] && break
  sleep 0.05
done
log=$(cat -v "$WORK/SESSION.LOG")
case "$log" in
  *'logged-$((6*7))'*"logged-42"*"^Z") ;;
  *) echo "FAIL: the log reads '$log'"; failures=$((failures + 1)) ;;
esac
check "one Ctrl-Z, at the end" "$(tr -cd '\032' < "$WORK/SESSION.LOG" | wc -c)" 1

# SIGTERM during CONNECT with a log open: the tail reaches the file, the
# user's terminal is restored.
tm send-keys -t main "log term.log" Enter
tm send-keys -t main "connect" Enter
wait_for main "$MODE_LINE"
tm send-keys -t main "echo before-the-signal" Enter
wait_for main "before-the-signal"
wait_for_shell main
kill -TERM "$(cat "$WORK/varlin.pid")"
wait_for_outer_shell
log=$(cat -v "$WORK/TERM.LOG" 2>/dev/null)
case "$log" in
  *"before-the-signal"*"^Z") ;;
  *) echo "FAIL: the log after SIGTERM reads '$log'"; failures=$((failures + 1)) ;;
esac
tm send-keys -t main "clear; stty -a > after.txt; cmp before.txt after.txt && echo TERMINAL-RESTORED" Enter
wait_for main "TERMINAL-RESTORED"

finish
