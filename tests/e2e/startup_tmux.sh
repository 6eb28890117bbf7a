#!/usr/bin/env bash
# The program as a user first meets it: banner, prompt, "?" help, EXIT.
. "$(dirname "$0")/lib.sh"

start_session main "env PS1='$ ' bash --norc --noprofile"
tm send-keys -t main "stty -a > before.txt; clear; $VARLIN" Enter
wait_for main "Varlin-MS>"
expect_row main 0 "IBM-PC Varlin-MS V2.26"
expect_row main 1 "Type ? for help"
expect_row main 3 "Varlin-MS>"

tm send-keys -t main "se?"
wait_for main "One of the following:"
expect_row main 3 "Varlin-MS>se? One of the following:"
expect_row main 4 "        SEND    SERVER  SET"
expect_row main 5 "Varlin-MS>se"

# ESC completes at once.
tm send-keys -t main C-u "sta" Escape
wait_for main "Varlin-MS>staTUS"

tm send-keys -t main C-u "exit now" Enter
wait_for main "?Not confirmed"

tm send-keys -t main "exit" Enter
wait_for_shell main
tm send-keys -t main "stty -a > after.txt; cmp before.txt after.txt && echo TERMINAL-RESTORED" Enter
wait_for main "TERMINAL-RESTORED"
finish
