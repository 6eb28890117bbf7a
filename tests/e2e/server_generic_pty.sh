#!/usr/bin/env bash
# The built program's server answering the same program's REMOTE commands
# over a virtual null-modem cable (a socat pty pair), both in plain mode as
# scripts run them: DIRECTORY, TYPE, SPACE, HELP, CWD and DELETE, and every
# way out of the served drives refused (a name with "/", "..", an absolute
# path, a symlink out of the drive and one within it, a FIFO); DELETE
# refused until SET ACCESS DELETE ON; CWD with a wrong password refused and
# the password shown nowhere.
. "$(dirname "$0")/lib.sh"

command -v socat >/dev/null || { echo "FAIL: socat is not installed"; exit 1; }

trap 'stop_cable; cleanup' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# serve SETUP-LINES: a server on the cable's A end, its lines from
# standard input (SET ACCESS PASSWORD reads the next line unseen).
serve() {
  (cd "$WORK/srv" && printf '%s' "$1" | exec timeout 60 "$VARLIN" --drive "B=$WORK/srv-b" --com1 "$WORK/a" \
    >"$WORK/srv.out" 2>&1) &
  server=$!
  local i
  for ((i = 0; i < 100; i++)); do grep -q "Entering server mode" "$WORK/srv.out" 2>/dev/null && break; sleep 0.05; done
}

# ask LINES: a client on the B end, its lines from standard input; its
# output, line ends as newlines, in $WORK/cli.out.
ask() {
  (cd "$WORK/cli" && printf '%sfinish\n' "$1" | timeout 60 "$VARLIN" --com1 "$WORK/b" 2>&1 | tr -d '\r' >"$WORK/cli.out")
  wait "$server"
  local status=$?
  [ "$status" -eq 0 ] || fail "the server ended with status $status"
}

# expect_after COMMAND TEXT: the client's reply to COMMAND holds TEXT.
expect_after() {
  local reply
  reply=$(awk -v cmd="Varlin-MS>$1" 'found && /^Varlin-MS>/ { exit } found { print } $0 == cmd { found = 1 }' "$WORK/cli.out")
  if ! printf '%s\n' "$reply" | grep -qF -- "$2"; then
    fail "'$1' did not answer '$2'; it answered:"
    printf '%s\n' "$reply" | sed 's/^/  | /'
  fi
}

mkdir -p "$WORK/srv/SUB" "$WORK/srv-b" "$WORK/cli"
printf 'first line\r\nsecond line\r\n' > "$WORK/srv/NOTES.TXT"
echo "below the drive" > "$WORK/srv/SUB/INNER.TXT"
echo "on drive B" > "$WORK/srv-b/ONB.DAT"
echo "outside the drives" > "$WORK/secret.txt"
ln -s "$WORK/secret.txt" "$WORK/srv/LINKOUT.TXT"
ln -s "$WORK/srv/NOTES.TXT" "$WORK/srv/LINKIN.TXT"
mkfifo "$WORK/srv/FIFO.TXT"
start_cable

# ---- Each command, and each way out, with DELETE not allowed ----------------
escapes=("sub/inner.txt" "../secret.txt" ".." "$WORK/secret.txt" "linkout.txt" "linkin.txt" "fifo.txt")
lines="set timer on
remote directory
remote type notes.txt
remote space
remote help
remote delete notes.txt
"
for e in "${escapes[@]}"; do
  lines+="remote directory $e
remote type $e
"
done
serve $'set timer on\nserver\n'
ask "$lines"
expect_after "remote directory" "NOTES    TXT"
expect_after "remote type notes.txt" "second line"
expect_after "remote space" "bytes free"
expect_after "remote help" "REMOTE DELETE files (not allowed)"
expect_after "remote delete notes.txt" "Varlin-MS: Not allowed"
[ -e "$WORK/srv/NOTES.TXT" ] || fail "DELETE erased a file while not allowed"
for e in "${escapes[@]}"; do
  case "$e" in
    linkout.txt | linkin.txt | fifo.txt) answer="Varlin-MS: File not found" ;;
    *) answer="Varlin-MS: Illegal file name" ;;
  esac
  expect_after "remote directory $e" "$answer"
  expect_after "remote type $e" "$answer"
done
grep -q "outside the drives\|below the drive" "$WORK/cli.out" && fail "a file outside the served drive was shown"
grep -q "LINKOUT\|LINKIN\|FIFO" "$WORK/cli.out" && fail "the listing showed a link or a FIFO"
[ "$(grep -c 'remote' "$WORK/cli.out")" -ge 18 ] || fail "the client did not run every command"

# ---- DELETE allowed: only regular files of the served drive ------------------
lines="set timer on
"
for e in "${escapes[@]}"; do lines+="remote delete $e
"; done
lines+="remote delete b:onb.dat
remote delete notes.txt
"
serve $'set timer on\nset access delete on\nserver\n'
ask "$lines"
for e in "${escapes[@]}"; do
  case "$e" in
    linkout.txt | linkin.txt | fifo.txt) answer="Varlin-MS: File not found" ;;
    *) answer="Varlin-MS: Illegal file name" ;;
  esac
  expect_after "remote delete $e" "$answer"
done
expect_after "remote delete b:onb.dat" "Varlin-MS: Not allowed"
expect_after "remote delete notes.txt" "File(s) erased"
[ -e "$WORK/srv/NOTES.TXT" ] && fail "DELETE did not erase NOTES.TXT"
for kept in "$WORK/srv/LINKOUT.TXT" "$WORK/srv/LINKIN.TXT" "$WORK/srv/FIFO.TXT" "$WORK/srv/SUB/INNER.TXT" \
            "$WORK/secret.txt" "$WORK/srv-b/ONB.DAT"; do
  [ -e "$kept" ] || [ -L "$kept" ] || fail "DELETE took away $kept"
done

# ---- CWD: a drive letter, and with a password a right one --------------------
printf 'again\r\n' > "$WORK/srv/NOTES.TXT"
serve $'set timer on\nset access password\nsesame\nserver\n'
ask "set timer on
remote cwd b:
wrong
remote directory
remote cwd b:
sesame
remote directory
remote cwd ..
sesame
remote cwd linkout.txt
sesame
remote cwd fifo.txt
sesame
remote cwd $WORK
sesame
"
expect_after "remote cwd b:" "Varlin-MS: Not allowed"
expect_after "remote directory" "NOTES    TXT"
awk '/^Varlin-MS>remote directory/ { n++ } n == 2 { print }' "$WORK/cli.out" | grep -q "ONB      DAT" ||
  fail "after CWD B: with the password DIRECTORY did not list drive B"
for d in ".." "linkout.txt" "fifo.txt" "$WORK"; do expect_after "remote cwd $d" "Varlin-MS: Illegal file name"; done
grep -q "sesame\|wrong" "$WORK/cli.out" "$WORK/srv.out" && fail "a password shows in a program's output"

stop_cable
finish
