#!/usr/bin/env bash
# CONNECT in VT102 mode as a user of today's hosts meets it: the program at
# 80x25 in tmux with COM1 on a local bash told it is on the VT102 entry,
# SET TERMINAL VT102, then a command's colour shown in colour on the user's
# terminal, vim editing and saving a file, Up recalling the last command
# from bash's history; and a shell started in VT102 mode (COM2, opened at
# its first use) given that entry by the program.
. "$(dirname "$0")/lib.sh"

ESC=$'\e'
VT102_LINE="exec:TERM=varlin-vt102-color; export TERM; stty sane; PS1='\$ ' exec bash --norc --noprofile -i"
PLAIN_LINE="exec:stty sane; PS1='\$ ' exec bash --norc --noprofile -i"
MODE_LINE="Esc chr: ^], Port: 1, Speed: 9600, Parity: None, Echo: Lcl, Type ^]? for Help"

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

start_session main "env PS1='% ' bash --norc --noprofile"
tm send-keys -t main "clear; $VARLIN --com1 \"$VT102_LINE\" --com2 \"$PLAIN_LINE\"" Enter
wait_for main "Varlin-MS>"
tm send-keys -t main "set terminal vt102" Enter
tm send-keys -t main "status" Enter
wait_for main "Terminal type: VT102"
tm send-keys -t main "connect" Enter
wait_for main "$MODE_LINE"
wait_for_shell main
tm send-keys -t main "echo \"term is \$TERM\"" Enter
wait_for main "term is varlin-vt102-color"

# A command's colour reaches the user's terminal as colour.
tm send-keys -t main "clear; printf '\\033[31mRED\\033[0m\\n'" Enter
wait_for main "RED"
coloured=$(tm capture-pane -t main -p -e | grep -F RED | grep -vF printf)
case "$coloured" in
  *"${ESC}[31mRED"*) ;;
  *) echo "FAIL: RED is not drawn in red: '${coloured//$ESC/^[}'"; failures=$((failures + 1)) ;;
esac

# vim: open, type, save, quit; the file holds what was typed.
tm send-keys -t main "vim -u NONE -N -i NONE notes.txt" Enter
wait_for main 'notes.txt'
tm send-keys -t main "ifirst line" Enter "second line" Escape
wait_for main "second line"
expect_row main 0 "first line"
tm send-keys -t main ":wq" Enter
wait_for main '2L, 23B written'
wait_for_shell main
check "file written by vim" "$(cat "$WORK/notes.txt" 2>/dev/null)" $'first line\nsecond line'

# Up recalls the last command (ESC [ A, which bash's line editing knows);
# run again, its answer shows twice.
tm send-keys -t main "clear" Enter
wait_row main 0 '$'
tm send-keys -t main "echo recalled-\$((6*7))" Enter
wait_for main "recalled-42"
tm send-keys -t main Up
wait_row main 2 '$ echo recalled-$((6*7))'
tm send-keys -t main Enter
for ((i = 0; i < 100; i++)); do
  [ "$(screen_of main | grep -cx 'recalled-42')" = 2 ] && break
  sleep 0.05
done
check "the recalled command's answers" "$(screen_of main | grep -cx 'recalled-42')" 2

# A shell started after SET TERMINAL VT102 is given the VT102 entry.
tm send-keys -t main C-] c
wait_for main "Varlin-MS>"
tm send-keys -t main "set port 2" Enter
tm send-keys -t main "connect" Enter
wait_for main "Port: 2"
wait_for_shell main
tm send-keys -t main "echo \"com2 term is \$TERM\"; tput setaf 2 | od -c | head -1" Enter
wait_for main "com2 term is varlin-vt102-color"
wait_for main '033   [   3   2   m'
tm send-keys -t main C-] c
wait_for main "Varlin-MS>"
tm send-keys -t main "exit" Enter
finish
