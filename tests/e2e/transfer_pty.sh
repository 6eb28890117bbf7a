#!/usr/bin/env bash
# The built program against itself over a virtual null-modem cable (a socat
# pty pair): RECEIVE and SEND each in an 80x25 tmux window, checked on the
# transfer screens as a user sees them and byte for byte on disk; then a
# wildcard batch in plain mode, as a script would run it.
. "$(dirname "$0")/lib.sh"

command -v socat >/dev/null || { echo "FAIL: socat is not installed"; exit 1; }

trap 'stop_cable; cleanup' EXIT

# Every byte value, runs long enough for repeat counts, and line ends.
make_file() {  # PATH SIZE SEED
  perl -e 'srand($ARGV[1]); my $s = "";
    while (length($s) < $ARGV[0]) {
      my $k = int rand 3;
      if ($k == 0) { $s .= chr(int rand 256) for 1 .. 1 + int rand 200 }
      elsif ($k == 1) { $s .= chr(int rand 256) x (2 + int rand 120) }
      else { $s .= "Lines of text, as most files are.\r\n" }
    }
    print substr($s, 0, $ARGV[0])' "$2" "$3" > "$1"
}

same_file() {  # SENT RECEIVED
  if ! cmp -s "$1" "$2"; then
    echo "FAIL: $2 differs from $1 (or is missing)"
    failures=$((failures + 1))
  fi
}

# ---- Interactive: both sides in tmux ----------------------------------------
mkdir -p "$WORK/send" "$WORK/recv"
make_file "$WORK/send/mixed.bin" 40000 7
start_cable

tm new-session -d -s recv -x 80 -y 25 -c "$WORK/recv" "$VARLIN --com1 $WORK/b"
tm new-session -d -s send -x 80 -y 25 -c "$WORK/send" "$VARLIN --com1 $WORK/a"
wait_for recv "Varlin-MS>"
wait_for send "Varlin-MS>"

tm send-keys -t recv "set timer on" Enter "set block-check-type 3" Enter "receive" Enter
wait_for recv "Receiving: In progress"
expect_row recv 3 "           File name:"
expect_row recv 6 "           Receiving: In progress"

tm send-keys -t send "set timer on" Enter "set block-check-type 3" Enter "send mixed.bin" Enter
wait_for send "Sending: Completed" 30
wait_for recv "Receiving: Completed" 30

expect_row send 3 "           File name: MIXED.BIN"
expect_row send 4 "  KBytes transferred: 39"
expect_row send 5 " Percent transferred: 100%"
expect_row send 6 "             Sending: Completed"
expect_row send 9 "   Number of retries: 0"
expect_row send 10 "          Last error: None"
expect_row recv 3 "           File name: MIXED.BIN"
expect_row recv 6 "           Receiving: Completed"
expect_row recv 9 "   Number of retries: 0"
expect_row recv 10 "          Last error: None"
same_file "$WORK/send/mixed.bin" "$WORK/recv/MIXED.BIN"

# The packet counts agree; only the sender counts the break.
sent=$(screen_of send | sed -n '9s/.*Number of packets: //p')
got=$(screen_of recv | sed -n '9s/.*Number of packets: //p')
if [ -z "$sent" ] || [ "$sent" != $((got + 1)) ]; then
  echo "FAIL: sender counted '$sent' packets, receiver '$got'"
  failures=$((failures + 1))
fi

tm send-keys -t send "exit" Enter
tm send-keys -t recv "exit" Enter
stop_cable

# ---- Plain mode: a wildcard batch, an empty file among them ------------------
rm -rf "$WORK/send" "$WORK/recv"
mkdir -p "$WORK/send" "$WORK/recv"
make_file "$WORK/send/ONE.DAT" 12345 1
make_file "$WORK/send/TWO.DAT" 70000 2
: > "$WORK/send/EMPTY.DAT"
start_cable

(cd "$WORK/recv" && exec timeout 40 "$VARLIN" --com1 "$WORK/b" "set timer on, receive" \
  </dev/null >"$WORK/recv.out" 2>&1) &
receiver=$!
sleep 0.3
(cd "$WORK/send" && timeout 40 "$VARLIN" --com1 "$WORK/a" "set timer on, send *.dat" \
  </dev/null >"$WORK/send.out" 2>&1)
send_status=$?
wait "$receiver"
recv_status=$?

for side in send recv; do
  if ! tr -d '\r' < "$WORK/$side.out" | grep -qx "Completed"; then
    echo "FAIL: no 'Completed' line from the $side side; its output was:"
    sed 's/^/  | /' "$WORK/$side.out"
    failures=$((failures + 1))
  fi
done
[ "$send_status" -eq 0 ] || { echo "FAIL: sender exit status $send_status"; failures=$((failures + 1)); }
[ "$recv_status" -eq 0 ] || { echo "FAIL: receiver exit status $recv_status"; failures=$((failures + 1)); }
for f in ONE.DAT TWO.DAT EMPTY.DAT; do same_file "$WORK/send/$f" "$WORK/recv/$f"; done
stop_cable

finish
