#!/usr/bin/env bash
# The quick way in, as a user of a USB adapter starts it: `varlin -b 57600
# DEVICE` at 80x25 is in CONNECT at once on that device, at that speed with
# no parity and no flow control; typed text reaches the other end and the
# host's text shows; Ctrl-] C gives the prompt and EXIT ends with status 0.
. "$(dirname "$0")/lib.sh"

SPEED=$(dirname "$VARLIN")/tty_speed
[ -x "$SPEED" ] || { echo "FAIL: no tty_speed beside $VARLIN"; exit 1; }

start_cable
# The far end of the cable: what the program sends is kept.
cat "$WORK/b" > "$WORK/heard" &
reader=$!

start_session main "env PS1='% ' bash --norc --noprofile"
tm send-keys -t main "clear; $VARLIN -b 57600 $WORK/a; echo STATUS-\$?" Enter
wait_for main "[Connecting to host, type Control-] C to return to PC]"
wait_for main "Esc chr: ^], Port: 1, Speed: 57600, Parity: None, Echo: Lcl, Type ^]? for Help"
speed=$("$SPEED" "$WORK/a")
[ "$speed" = 57600 ] || { echo "FAIL: the device runs at $speed, not 57600"; failures=$((failures + 1)); }

# Typed text goes out on the line, not to a prompt.
tm send-keys -t main "hello there"
for _ in $(seq 100); do grep -qF "hello there" "$WORK/heard" && break; sleep 0.05; done
grep -qF "hello there" "$WORK/heard" || { echo "FAIL: the far end heard '$(cat "$WORK/heard")'"; failures=$((failures + 1)); }
if screen_of main | grep -qF "Varlin-MS>"; then
  echo "FAIL: a prompt before the escape command"
  failures=$((failures + 1))
fi

# The host's text shows.
printf 'greetings from the host\r\n' > "$WORK/b"
wait_for main "greetings from the host"

# Ctrl-] C leaves CONNECT for the prompt; EXIT ends the program with 0.
tm send-keys -t main C-] c
wait_for main "Varlin-MS>"
tm send-keys -t main "exit" Enter
wait_for main "STATUS-0"

kill "$reader" 2>/dev/null
stop_cable
finish
