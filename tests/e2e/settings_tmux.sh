#!/usr/bin/env bash
# Settings as a user sees them in a terminal: commands from the command line,
# and an initialisation file in the current directory.
. "$(dirname "$0")/lib.sh"

# The command tail runs, then EXIT: the status screen stays on the terminal
# once the program has ended.
start_session tail "env PS1='$ ' bash --norc --noprofile"
tm send-keys -t tail "clear; $VARLIN --com1 tcp:127.0.0.1:9 'set bell off, status'; echo ENDED" Enter
wait_for tail "ENDED"
wait_for tail "No bell after transfer"
wait_for tail "Communications port: 1"

# MSVARLIN.INI runs before the first prompt.
printf 'set prompt Board> \r\n' > "$WORK/MSVARLIN.INI"
start_session ini "$VARLIN --com1 tcp:127.0.0.1:9"
wait_for ini "Board>"
tm send-keys -t ini "stat" Enter
wait_for ini "Communications port: 1"
tm send-keys -t ini "exit" Enter
finish
