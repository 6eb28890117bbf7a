#!/usr/bin/env bash
# The built program as a server and as its client over a virtual null-modem
# cable (a socat pty pair): SERVER in one 80x25 tmux window, GET, REMOTE and
# FINISH in the other, checked on the screens as a user sees them; then the
# same in plain mode, as scripts run them, and the signals that end a
# waiting server.
. "$(dirname "$0")/lib.sh"

command -v socat >/dev/null || { echo "FAIL: socat is not installed"; exit 1; }

trap 'stop_cable; cleanup' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
same_file() { cmp -s "$1" "$2" || fail "$2 differs from $1 (or is missing)"; }
expect_text() {  # NAME TEXT: the screen shows TEXT
  screen_of "$1" | grep -qF -- "$2" || { fail "'$2' not on the $1 screen:"; screen_of "$1" | sed 's/^/  | /'; }
}

# ---- Interactive: both sides in tmux ----------------------------------------
mkdir -p "$WORK/srv" "$WORK/cli"
head -c 30000 /dev/urandom > "$WORK/srv/report.txt"
start_cable

tm new-session -d -s srv -x 80 -y 25 -c "$WORK/srv" "$VARLIN --com1 $WORK/a"
tm new-session -d -s cli -x 80 -y 25 -c "$WORK/cli" "$VARLIN --com1 $WORK/b"
wait_for srv "Varlin-MS>"
wait_for cli "Varlin-MS>"

tm send-keys -t srv "set timer on" Enter "set block-check-type 3" Enter "server" Enter
wait_for srv "Entering server mode"

tm send-keys -t cli "set timer on" Enter "set block-check-type 3" Enter "get report.txt" Enter
wait_for cli "Receiving: Completed" 30
expect_row cli 3 "           File name: REPORT.TXT"
expect_row cli 6 "           Receiving: Completed"
expect_row cli 10 "          Last error: None"
same_file "$WORK/srv/report.txt" "$WORK/cli/REPORT.TXT"

tm send-keys -t cli "get nothing.txt" Enter
wait_for cli "Receiving: Failed" 15
expect_row cli 10 "          Last error: Varlin-MS: File not found"

tm send-keys -t cli "remote directory" Enter
wait_for cli "REPORT   TXT" 15
tm send-keys -t cli "remote cwd tmp" Enter
wait_for cli "Password:"
tm send-keys -t cli "hush" Enter
wait_for cli "Varlin-MS>remote cwd tmp" 15
wait_for cli "Varlin-MS: Not allowed" 15
if screen_of cli | grep -q hush; then fail "the password shows on the screen"; fi
screen_of cli > "$WORK/cli.screen"

tm send-keys -t cli "finish" Enter
wait_for srv "Varlin-MS>" 15
[ -n "${SHOW_SCREENS:-}" ] && { cat "$WORK/cli.screen"; screen_of srv; screen_of cli; }
screen_of srv | tail -n +2 | grep -q "Varlin-MS>" || fail "no prompt below 'Entering server mode'"
tm send-keys -t cli "exit" Enter
tm send-keys -t srv "exit" Enter
stop_cable

# ---- Plain mode: a script gets a file and says BYE ---------------------------
rm -rf "$WORK/srv" "$WORK/cli"
mkdir -p "$WORK/srv" "$WORK/cli"
head -c 12345 /dev/urandom > "$WORK/srv/REPORT.TXT"
start_cable

(cd "$WORK/srv" && exec timeout 40 "$VARLIN" --com1 "$WORK/a" "set timer on, server" \
  </dev/null >"$WORK/srv.out" 2>&1) &
server=$!
sleep 0.3
(cd "$WORK/cli" && timeout 40 "$VARLIN" --com1 "$WORK/b" "set timer on, get report.txt, bye, status" \
  </dev/null >"$WORK/cli.out" 2>&1)
client_status=$?
wait "$server"
server_status=$?
tr -d '\r' < "$WORK/cli.out" | grep -qx "Completed" || { fail "no 'Completed' from GET:"; sed 's/^/  | /' "$WORK/cli.out"; }
# BYE ended the client: the STATUS after it never ran.
grep -q "Block check" "$WORK/cli.out" && fail "the client went on after BYE"
[ "$client_status" -eq 0 ] || fail "client exit status $client_status"
[ "$server_status" -eq 0 ] || fail "server exit status $server_status"
grep -q "Entering server mode" "$WORK/srv.out" || fail "the server never served"
same_file "$WORK/srv/REPORT.TXT" "$WORK/cli/REPORT.TXT"

# ---- A waiting server ends cleanly on SIGINT and on SIGTERM ------------------
for signal in INT TERM; do
  (cd "$WORK/srv" && exec timeout 20 "$VARLIN" --com1 "$WORK/a" "server" </dev/null >"$WORK/sig.out" 2>&1) &
  server=$!
  for ((i = 0; i < 100; i++)); do grep -q "Entering server mode" "$WORK/sig.out" 2>/dev/null && break; sleep 0.05; done
  kill -s "$signal" "$server"
  wait "$server"
  status=$?
  if [ "$signal" = INT ]; then
    # Server mode ends; the command tail's EXIT ends the program.
    [ "$status" -eq 0 ] || fail "SIGINT: exit status $status"
  else
    [ "$status" -eq 143 ] || fail "SIGTERM: exit status $status"
  fi
done
stop_cable

finish
