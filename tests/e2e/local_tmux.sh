#!/usr/bin/env bash
# The local commands on the full screen: DIRECTORY's listing on the 80x25
# screen, PUSH into a shell and back, RUN holding its output until a key,
# Ctrl-C reaching only the child, and SIGTERM while a shell has the terminal.
. "$(dirname "$0")/lib.sh"

mkdir "$WORK/drive"
echo hello > "$WORK/drive/HELLO.TXT"
# The program's PID is the one written here (exec keeps it).
start_session main "env PS1='$ ' COMSPEC=/bin/sh bash --norc --noprofile"
tm send-keys -t main "cd drive; stty -a > ../before.txt; clear; PS1='inner\$ ' sh -c 'echo \$\$ > ../varlin.pid; exec \"\$0\" --com1 tcp:127.0.0.1:9' $VARLIN" Enter
wait_for main "Varlin-MS>"

tm send-keys -t main "dir" Enter
wait_for main "HELLO.TXT"
if ! screen_of main | grep -A2 -x 'Varlin-MS>dir' | grep -q 'HELLO\.TXT$'; then
  echo "FAIL: the listing is not below the command"
  failures=$((failures + 1))
fi

tm send-keys -t main "push" Enter
wait_for main 'inner$'
tm send-keys -t main 'echo INNER-$((6*7))' Enter
wait_for main "INNER-42"
tm send-keys -t main "exit" Enter
wait_for main "Varlin-MS>push"
expect_row main 0 "IBM-PC Varlin-MS V2.26"
if screen_of main | grep -q 'INNER-42'; then
  echo "FAIL: the screen was not drawn again after PUSH"
  failures=$((failures + 1))
fi

tm send-keys -t main "run printf RAN-%s ok" Enter
wait_for main "RAN-ok"
wait_for main "[Press any key to return to Varlin-MS]"
tm send-keys -t main "x"
wait_for main "Varlin-MS>run printf RAN-%s ok"
expect_row main 0 "IBM-PC Varlin-MS V2.26"

# Ctrl-C ends the child, not the program.
tm send-keys -t main "run sleep 30" Enter
sleep 0.5
tm send-keys -t main C-c
wait_for main "[Press any key to return to Varlin-MS]" 5
tm send-keys -t main Enter
wait_for main "Varlin-MS>run sleep 30"
tm send-keys -t main "status" Enter
wait_for main "HEATH-19 emulation"

# SIGTERM while the shell has the terminal, in modes of its own: the program
# ends and the terminal is as it was before.
tm send-keys -t main "push" Enter
wait_for main 'inner$'
tm send-keys -t main "stty raw -echo; echo MODES-CHANGED" Enter
wait_for main "MODES-CHANGED"
pid=$(cat "$WORK/varlin.pid")
kill -TERM "$pid"
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program did not end on SIGTERM"
  failures=$((failures + 1))
fi
tm send-keys -t main "echo STATUS-\$?; stty -a > ../after.txt; cmp ../before.txt ../after.txt && echo TERMINAL-RESTORED" Enter
wait_for main "STATUS-143"
wait_for main "TERMINAL-RESTORED"
finish
