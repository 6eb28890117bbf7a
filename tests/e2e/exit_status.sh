#!/usr/bin/env bash
# The exit status a script sees: 0 when every command succeeded, 1 when one
# failed (refused, a file not found, a transfer not completed), 2 for a
# usage error or a line that cannot be used at all, 128+N after signal N.
. "$(dirname "$0")/lib.sh"

cd "$WORK" || exit 1
printf 'set bell off\r\nstatus\r\n' > GOOD.CMD
printf 'set bell off\nbogus\nstatus\n' > BAD.CMD
echo "a file to send" > SMALL.TXT
start_cable
NOBODY=tcp:127.0.0.1:9  # a line no command here opens

# expect STATUS INPUT ARGUMENTS...: the program run with ARGUMENTS and INPUT
# on its standard input ends with STATUS.
expect() {
  local wanted=$1 input=$2 got
  shift 2
  printf '%b' "$input" | timeout -k 5 60 "$VARLIN" "$@" > "$WORK/out" 2>&1
  got=$?
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: varlin $* (input '$input'): status $got, expected $wanted"
    tr -d '\r' < "$WORK/out" | sed 's/^/  | /'
    failures=$((failures + 1))
  fi
}

# On the command line.
expect 0 "" --com1 "$NOBODY" "set bell off, status"
expect 0 "" --com1 "$NOBODY" "set baud 115200"
expect 0 "" --com1 "$NOBODY" "take GOOD.CMD"
expect 1 "" --com1 "$NOBODY" "bogus"
expect 1 "" --com1 "$NOBODY" "status now"
expect 1 "" --com1 "$NOBODY" "set bell off now"
expect 1 "" --com1 "$NOBODY" "set baud 45.5"
expect 1 "" --com1 "$NOBODY" "set send packet-length 19"
expect 1 "" --com1 "$NOBODY" "take nosuch.cmd"
expect 1 "" --com1 "$NOBODY" "take BAD.CMD"
expect 1 "" --com1 "$NOBODY" "delete nosuch.txt"
expect 1 "" --com1 "$NOBODY" "set bell off, bogus, status"
# A transfer whose line goes: Failed.
expect 1 "" --com1 "exec:sleep 1" "set timer on, send small.txt"
# From standard input, in plain mode.
expect 0 "set bell off\nstatus\n"
expect 0 "take GOOD.CMD\nexit\n"
expect 1 "status\nbogus\nstatus\n"
expect 1 "take BAD.CMD\n"
# A line that cannot be used at all, and one that is never needed.
expect 2 "" --com1 "$WORK/nothere" "connect"
expect 0 "" --com1 "$WORK/nothere" "set bell off"
flock -o -x "$WORK/a" sleep 10 &
holder=$!
sleep 0.2
expect 2 "" "$WORK/a"
kill "$holder"
wait "$holder" 2>/dev/null
# The quick way in on a usable line: CONNECT until the input ends.
expect 0 "" "$WORK/a"
# Usage errors.
expect 2 "" --no-such-option
expect 2 "" -b 10 "$WORK/a"
expect 2 "" "$WORK/nothere"
expect 2 "" "$WORK/a" "status"

# A signal: SIGTERM while RECEIVE waits.
"$VARLIN" --com1 "$WORK/a" "receive" </dev/null > "$WORK/out" 2>&1 &
pid=$!
sleep 1
kill -TERM "$pid"
wait "$pid"
got=$?
[ "$got" = 143 ] || { echo "FAIL: SIGTERM gave status $got"; failures=$((failures + 1)); }

stop_cable
finish
