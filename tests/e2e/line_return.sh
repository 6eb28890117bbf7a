#!/usr/bin/env bash
# A line that goes away and comes back, as a USB adapter pulled out and
# plugged in again: the socat of a pty pair is ended during CONNECT and
# during SERVER, and a new one made under the same link names. Line 25 says
# the line is lost, the waiting costs no CPU, and once the line is back it
# runs at the session's speed, typed text reaches the other end, the host's
# text shows and a client's GET is served. Ctrl-] C leaves while waiting,
# and SIGTERM ends a waiting server. A tcp: line whose host goes and comes
# back is connected again the same way.
. "$(dirname "$0")/lib.sh"

command -v socat >/dev/null || { echo "FAIL: socat is not installed"; exit 1; }
SPEED=$(dirname "$VARLIN")/tty_speed
[ -x "$SPEED" ] || { echo "FAIL: no tty_speed beside $VARLIN"; exit 1; }

# Short names, so that line 25's message fits on 80 columns.
LINKS=$(mktemp -d /tmp/vlr-XXXX)
cable=
reader=
stop_all() {
  [ -n "$reader" ] && kill "$reader" 2>/dev/null
  [ -n "$cable" ] && kill "$cable" 2>/dev/null && wait "$cable" 2>/dev/null
  reader= cable=
}
trap 'stop_all; rm -rf "$LINKS"; cleanup' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# plug NEAR FAR: a pty pair with links $LINKS/NEAR (the program's) and
# $LINKS/FAR (the host's).
plug() {
  rm -f "$LINKS/$1" "$LINKS/$2"
  socat pty,raw,echo=0,link="$LINKS/$1" pty,raw,echo=0,link="$LINKS/$2" &
  cable=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [ -e "$LINKS/$1" ] && [ -e "$LINKS/$2" ] && return 0
    sleep 0.05
  done
  echo "FAIL: socat made no pty pair"
  exit 1
}
unplug() {
  kill "$cable" 2>/dev/null && wait "$cable" 2>/dev/null
  cable=
}

# The far end keeps what the program sends.
listen() {
  cat "$LINKS/$1" >> "$WORK/heard" &
  reader=$!
}
heard() {  # TEXT: the far end has heard it within 5 s
  local i
  for ((i = 0; i < 100; i++)); do grep -qF -- "$1" "$WORK/heard" && return 0; sleep 0.05; done
  fail "the far end never heard '$1'; it heard '$(cat "$WORK/heard")'"
}

# idle PID WHAT: PID spends (almost) no CPU over 2 s.
idle() {
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$1/stat")
  sleep 2
  after=$(awk '{print $14 + $15}' "/proc/$1/stat")
  # Clock ticks of 10 ms: a look a second and a few wake-ups stay far below.
  [ $((after - before)) -le 5 ] || fail "$2: $((after - before)) ticks of CPU in 2 s"
}

pid_of() { tm display-message -p -t "$1" '#{pane_pid}'; }

# ---- CONNECT ---------------------------------------------------------------------
: > "$WORK/heard"
plug dev host
listen host
start_session conn "$VARLIN -b 57600 $LINKS/dev"
wait_for conn "Esc chr: ^], Port: 1, Speed: 57600"
conn_pid=$(pid_of conn)
tm send-keys -t conn "first words"
heard "first words"
printf 'before the loss\r\n' > "$LINKS/host"
wait_for conn "before the loss"

kill "$reader"; reader=
unplug
lost="Line lost: waiting for $LINKS/dev to return (Control-] C to leave)"
wait_for conn "$lost"
screen_of conn | tail -1 | grep -qF -- "$lost" || fail "the loss is not on line 25"
idle "$conn_pid" "CONNECT waiting for its line"
# Keys typed meanwhile go nowhere and end nothing.
tm send-keys -t conn "lost keys"
screen_of conn | grep -qF "before the loss" || fail "the screen was not kept"

plug dev host
listen host
wait_for conn "Line back: $LINKS/dev"
speed=$("$SPEED" "$LINKS/dev")
[ "$speed" = 57600 ] || fail "the line came back at $speed, not 57600"
tm send-keys -t conn "second words"
heard "second words"
grep -qF "lost keys" "$WORK/heard" && fail "keys typed while the line was lost reached the new line"
printf 'after the return\r\n' > "$LINKS/host"
wait_for conn "after the return"
# The note gives way to the mode line again.
wait_for conn "Esc chr: ^], Port: 1, Speed: 57600" 6

# Lost again, and Ctrl-] C leaves while waiting.
kill "$reader"; reader=
unplug
wait_for conn "$lost"
tm send-keys -t conn C-] c
wait_for conn "Varlin-MS>"
tm send-keys -t conn "exit" Enter
for _ in $(seq 100); do kill -0 "$conn_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$conn_pid" 2>/dev/null && fail "EXIT did not end the program"

# ---- A connection -------------------------------------------------------------------
# A host on this machine that greets, then keeps what it hears; ended and
# started again on the same port, the program connects again by itself.
PORT=$((20000 + RANDOM % 20000))
host_pid=
cat > "$WORK/tcphost.sh" <<'HOST'
printf '%s\r\n' "$GREETING"
exec cat >> "$HEARD"
HOST
serve_tcp() {  # GREETING
  GREETING=$1 HEARD=$WORK/tcpheard socat "TCP-LISTEN:$PORT,bind=127.0.0.1,reuseaddr" \
    SYSTEM:"sh $WORK/tcphost.sh" &
  host_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do ss -ltn 2>/dev/null | grep -q ":$PORT " && return 0; sleep 0.05; done
}
: > "$WORK/tcpheard"
serve_tcp "tcp host one"
start_session tcp "$VARLIN tcp:127.0.0.1:$PORT"
wait_for tcp "tcp host one"
tcp_pid=$(pid_of tcp)
tm send-keys -t tcp "over tcp"
for _ in $(seq 100); do grep -qF "over tcp" "$WORK/tcpheard" && break; sleep 0.05; done
grep -qF "over tcp" "$WORK/tcpheard" || fail "the host never heard 'over tcp'"
kill "$host_pid"; wait "$host_pid" 2>/dev/null
wait_for tcp "Line lost: waiting for tcp:127.0.0.1:$PORT to return (Control-] C to leave)"
idle "$tcp_pid" "CONNECT waiting for its connection"
serve_tcp "tcp host two"
# The backoff is capped at 4 s.
wait_for tcp "Line back: tcp:127.0.0.1:$PORT" 8
wait_for tcp "tcp host two"
tm send-keys -t tcp "again"
for _ in $(seq 100); do grep -qF "again" "$WORK/tcpheard" && break; sleep 0.05; done
grep -qF "again" "$WORK/tcpheard" || fail "the host never heard 'again' after the return"
tm send-keys -t tcp C-] c
wait_for tcp "Varlin-MS>"
tm send-keys -t tcp "exit" Enter
kill "$host_pid" 2>/dev/null; wait "$host_pid" 2>/dev/null

# ---- SERVER ------------------------------------------------------------------------
mkdir -p "$WORK/srv" "$WORK/cli"
head -c 20000 /dev/urandom > "$WORK/srv/report.txt"
plug s c
# The pane's shell keeps the exit status: a loaded tmux can take many
# seconds to reap its pane's process and tell the status.
tm new-session -d -s srv -x 80 -y 25 -c "$WORK/srv" \
  "sh -c '\"\$0\" --com1 \"\$1\"; echo \$? > \"\$2\"' $VARLIN $LINKS/s $WORK/srv.status"
wait_for srv "Varlin-MS>"
srv_pid=$(pgrep -P "$(pid_of srv)" -x varlin)
tm send-keys -t srv "server" Enter
wait_for srv "Entering server mode"

unplug
lost="Line lost: waiting for $LINKS/s to return (Ctrl-C to leave)"
wait_for srv "$lost"
screen_of srv | tail -1 | grep -qF -- "$lost" || fail "the server's loss is not on line 25"
idle "$srv_pid" "SERVER waiting for its line"

plug s c
wait_for srv "Line back: $LINKS/s"
(cd "$WORK/cli" && timeout 40 "$VARLIN" --com1 "$LINKS/c" "get report.txt" </dev/null >"$WORK/cli.out" 2>&1)
status=$?
[ "$status" -eq 0 ] || { fail "GET after the return: status $status"; sed 's/^/  | /' "$WORK/cli.out"; }
cmp -s "$WORK/srv/report.txt" "$WORK/cli/REPORT.TXT" || fail "the file GET brought differs (or is missing)"

# Lost again: SIGTERM ends the waiting server with 128+15.
unplug
wait_for srv "$lost"
kill -TERM "$srv_pid"
for _ in $(seq 100); do kill -0 "$srv_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$srv_pid" 2>/dev/null && fail "SIGTERM did not end the waiting server"
dead=$(cat "$WORK/srv.status" 2>/dev/null)
[ "$dead" = 143 ] || fail "the server ended with status '$dead', not 143"

stop_all
finish
