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

SPEED=$(dirname "$VARLIN")/tty_speed
[ -x "$SPEED" ] || { echo "FAIL: no tty_speed beside $VARLIN"; exit 1; }

# no_warning WHAT OUTPUT: start-up said nothing about the speed.
no_warning() {
  if printf '%s' "$2" | grep -qF -- "?Warning"; then
    echo "FAIL: $1: a warning at start-up:"
    printf '%s\n' "$2" | sed 's/^/  | /'
    failures=$((failures + 1))
  fi
}

# device_runs_at SPEED: what another descriptor of the device reads through
# termios2 (stty cannot show a speed without a B constant).
device_runs_at() {
  local speed
  speed=$("$SPEED" "$WORK/a")
  [ "$speed" = "$1" ] || { echo "FAIL: the device runs at $speed, not $1"; failures=$((failures + 1)); }
}

# Start-up takes COM1's speed from the line, whatever it is.
for speed in 1200 115200 250000; do
  "$SPEED" "$WORK/a" "$speed" >/dev/null
  out=$("$VARLIN" --com1 "$WORK/a" "status" </dev/null)
  check "detected speed $speed" "$out" "Baud rate is $speed"
  no_warning "detected speed $speed" "$out"
done

# SET BAUD reaches the device; an unimplemented speed keeps the old one.
out=$("$VARLIN" --com1 "$WORK/a" "set baud 9600, set baud 45.5, status" </dev/null)
check "unimplemented speed" "$out" "Unimplemented baud rate"
check "speed kept" "$out" "Baud rate is 9600"
device_runs_at 9600
for speed in 19200 921600 4000000 74880 12000000; do
  out=$("$VARLIN" --com1 "$WORK/a" "set baud $speed, status" </dev/null)
  check "set baud $speed" "$out" "Baud rate is $speed"
  device_runs_at "$speed"
done
out=$("$VARLIN" --com1 "$WORK/a" "set baud 250000, set baud 12000001, status" </dev/null)
check "speed out of range" "$out" "Unimplemented baud rate"
check "speed of its own kept" "$out" "Baud rate is 250000"
device_runs_at 250000

# A connection keeps the number it is given: it has no speed to set.
out=$("$VARLIN" --com1 "tcp:127.0.0.1:9" "set baud 250000, status" </dev/null)
check "tcp speed" "$out" "Baud rate is 250000"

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
