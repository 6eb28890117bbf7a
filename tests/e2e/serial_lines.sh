#!/usr/bin/env bash
# The built program on real lines: a virtual null-modem cable of two
# pseudo-terminals, a TCP connection and a command on a pseudo-terminal.
. "$(dirname "$0")/lib.sh"

check() {  # check WHAT OUTPUT EXPECTED-TEXT
  if printf '%s' "$2" | grep -qF -- "$3"; then return 0; fi
  echo "FAIL: $1: '$3' not in:"
  printf '%s\n' "$2" | sed 's/^/  | /'
  failures=$((failures + 1))
}

socat pty,raw,echo=0,link="$WORK/a" pty,raw,echo=0,link="$WORK/b" 2>/dev/null &
cable=$!
for _ in $(seq 100); do [ -e "$WORK/a" ] && [ -e "$WORK/b" ] && break; sleep 0.05; done

# Start-up takes COM1's speed from the line.
stty -F "$WORK/a" 1200
out=$("$VARLIN" --com1 "$WORK/a" "status" </dev/null)
check "detected speed" "$out" "Baud rate is 1200"

# SET BAUD reaches the device; an unimplemented speed keeps the old one.
out=$("$VARLIN" --com1 "$WORK/a" "set baud 9600, set baud 19200, status" </dev/null)
check "unimplemented speed" "$out" "Unimplemented baud rate"
check "speed kept" "$out" "Baud rate is 9600"
speed=$(stty -F "$WORK/a" speed)
[ "$speed" = 9600 ] || { echo "FAIL: the device runs at $speed, not 9600"; failures=$((failures + 1)); }

# A second program on a device in use is refused, naming the device.
start_session first "$VARLIN --com1 $WORK/a"
wait_for first "Varlin-MS>"
out=$("$VARLIN" --com1 "$WORK/a" "set baud 2400" </dev/null)
check "second program" "$out" "?Unable to open COM1 line $WORK/a (in use by another program)"
tm send-keys -t first "exit" Enter

# A bad line option is refused before anything starts.
"$VARLIN" --com1 "tcp:nowhere" "status" </dev/null >/dev/null 2>"$WORK/err"
rc=$?
[ $rc -eq 2 ] || { echo "FAIL: bad line gave status $rc"; failures=$((failures + 1)); }
check "bad line message" "$(cat "$WORK/err")" "unusable line for --com1"

kill $cable 2>/dev/null
finish
