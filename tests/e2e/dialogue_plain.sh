#!/usr/bin/env bash
# A board brought up by one command file, in plain mode over exec: to a real
# shell: a small script stands in for the board, asks for a name, then runs
# a shell; the command file logs in, starts this program in RECEIVE on the
# far side through OUTPUT, SENDs a file to it and checks by the checksum the
# far side prints that it arrived. Then the bounds: a command file's line of
# 10,000 characters, an INPUT on a host that floods the line for its whole
# time-out (it ends on time and memory stays flat), and SIGINT ending a WAIT.
# The program is the first argument, or VARLIN_BINARY.
. "$(dirname "$0")/lib.sh" "${1:-${VARLIN_BINARY:-}}"
cd "$WORK" || exit 1
export VARLIN

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir -p far
cat > board.sh <<'EOF'
# A board's console: a login that wants a name (an empty line asks again),
# then a shell in far/.
stty sane
name=
while [ -z "$name" ]; do
  printf 'Board login: '
  read -r name
done
[ "$name" = tester ] || { echo "Login incorrect"; exit 1; }
printf 'Welcome, %s\n' "$name"
cd far || exit 1
PS1='board$ ' exec sh -i
EOF
head -c 30000 /dev/urandom | base64 > FIRMWARE.TXT
sum=$(cksum FIRMWARE.TXT | cut -d' ' -f1,2)

# The command file; its checksum line is made wrong for the second run.
bringup() {
  cat <<EOF
set timer on
input 10 {login:}
output tester\r
input 10 {board\$ } {incorrect}
if matched 2 leave 3
; the receiver's output goes to a file: the line is its own
output \$VARLIN --com1 /dev/tty receive </dev/null >far.log 2>&1\73 cksum FIRMWARE.TXT\r
wait 1
send FIRMWARE.TXT
; the far side's checksum line: this file's, or any other
input 30 {$1 FIRMWARE.TXT} {FIRMWARE.TXT}
if matched 2 leave 1
if failure leave 1
output exit\r
EOF
}

run_bringup() {  # CHECKSUM: the exit status of the program
  rm -f far/FIRMWARE.TXT far/far.log
  bringup "$1" > bringup.cmd
  timeout 120 "$VARLIN" --com1 'exec:sh board.sh' 'take bringup.cmd' < /dev/null > bringup.out 2>&1
}

run_bringup "$sum"
status=$?
[ "$status" -eq 0 ] || { fail "the bring-up ended with status $status:"; sed 's/^/  | /' bringup.out; }
cmp -s FIRMWARE.TXT far/FIRMWARE.TXT || fail "the file did not arrive whole on the far side"
grep -q '^Completed' bringup.out || fail "SEND did not complete"
grep -qF "$sum FIRMWARE.TXT" bringup.out || fail "the far side's checksum was not shown"

run_bringup "1${sum}"
status=$?
[ "$status" -eq 1 ] || { fail "a wrong checksum ended with status $status:"; sed 's/^/  | /' bringup.out; }

# A line far longer than a command line: refused whole, and the file goes on.
{
  printf 'output %s\n' "$(head -c 10000 /dev/zero | tr '\0' x)"
  printf 'if failure leave 4\nleave 5\n'
} > long.cmd
timeout 20 "$VARLIN" --com1 'exec:cat' 'take long.cmd' < /dev/null > long.out 2>&1
status=$?
[ "$status" -eq 4 ] || fail "the long line gave status $status, not 4"
grep -q '?Line too long' long.out || fail "the long line was not refused with a message"

# A host that never stops talking: the INPUT ends when its time is up, and
# what it keeps stays the same size however much comes.
start=$(date +%s%N)
"$VARLIN" --com1 'exec:yes flood' 'input 4 {never}, if failure leave 6' < /dev/null > /dev/null 2>&1 &
pid=$!
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }
sleep 1.5
early=$(rss)
sleep 2
late=$(rss)
wait "$pid"
status=$?
took=$((($(date +%s%N) - start) / 1000000))
[ "$status" -eq 6 ] || fail "the flooded INPUT gave status $status, not 6"
[ "$took" -ge 4000 ] && [ "$took" -lt 10000 ] || fail "the flooded INPUT of 4 seconds took $took ms"
if [ -z "$early" ] || [ -z "$late" ]; then
  fail "the program's memory could not be read"
elif [ $((late - early)) -gt 1024 ]; then
  fail "memory grew from $early kB to $late kB while the host flooded the line"
fi

# SIGINT ends a WAIT and fails it; the script goes on.
"$VARLIN" 'wait 60, if failure leave 7' < /dev/null > wait.out 2>&1 &
pid=$!
# Once the program catches SIGINT (a loaded machine may take a while to
# start it), a little more for the WAIT to begin.
for ((i = 0; i < 200; i++)); do
  caught=$(awk '/^SigCgt/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  [ -n "$caught" ] && (((0x$caught & 2) != 0)) && break
  sleep 0.05
done
sleep 0.3
kill -INT "$pid"
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then
  fail "SIGINT did not end the WAIT"
  kill "$pid"
fi
wait "$pid"
status=$?
[ "$status" -eq 7 ] || fail "the interrupted WAIT gave status $status, not 7"

finish
