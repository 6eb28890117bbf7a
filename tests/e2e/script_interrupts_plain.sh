#!/bin/bash
# Commands from macros and command files never wait for input, so signals
# are looked at between them: a macro that runs itself for ever ends on
# SIGINT (and the script goes on with its next line; the script has not
# run whole, so the status is 1), and the program ends on SIGTERM (143) and
# SIGHUP (129); a command file that TAKEs itself on its last line, with no
# line end after it, meets the nesting limit (a TAKE that failed: 1).

set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
WORK=$(mktemp -d /tmp/varlin-e2e-XXXXXX)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0
fail() {
  echo "FAIL: $1"
  [ -f "$WORK/out" ] && sed 's/^/  | /' "$WORK/out" | tail -20
  failures=$((failures + 1))
}

# ends_within SECONDS: waits for $pid to end; its status in $status, or
# kills it and fails.
ends_within() {
  local i
  for ((i = 0; i < $1 * 20; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      pid=
      return 0
    fi
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  status=none
  return 1
}

printf 'define loop set bell off,do loop\ndo loop\nset prompt After>\nstatus\n' > loop.in
for signal in INT TERM HUP; do
  "$VARLIN" --com1 tcp:127.0.0.1:9 < loop.in > "$WORK/out" 2>&1 &
  pid=$!
  sleep 1
  if ! kill -0 "$pid" 2>/dev/null; then
    fail "SIG$signal: the macro did not run for ever"
    wait "$pid"
    pid=
    continue
  fi
  kill -"$signal" "$pid"
  if ! ends_within 5; then
    fail "SIG$signal did not end the macro within 5 s"
    continue
  fi
  case $signal in
    INT)
      [ "$status" -eq 1 ] || fail "SIGINT: exit status $status"
      tr -d '\r' < "$WORK/out" | grep -qx '?Interrupted: command files and macros abandoned' ||
        fail "SIGINT: no message"
      # The script's next lines run after the macro.
      tr -d '\r' < "$WORK/out" | grep -q '^After>status$' || fail "SIGINT: the next lines did not run"
      ;;
    TERM) [ "$status" -eq 143 ] || fail "SIGTERM: exit status $status" ;;
    HUP) [ "$status" -eq 129 ] || fail "SIGHUP: exit status $status" ;;
  esac
done

printf 'take self.cmd' > self.cmd
printf 'take self.cmd\n' | "$VARLIN" --com1 tcp:127.0.0.1:9 > "$WORK/out" 2>&1 &
pid=$!
if ends_within 10; then
  [ "$status" -eq 1 ] || fail "self-taking file: exit status $status"
  tr -d '\r' < "$WORK/out" | grep -qx 'Passed maximum nesting level for TAKE command' ||
    fail "self-taking file: the nesting limit was not met"
else
  fail "a file that takes itself on its unended last line ran for ever"
fi

if [ "$failures" -eq 0 ]; then
  echo "1 passed, 0 failed"
  exit 0
fi
echo "0 passed, 1 failed ($failures checks)"
exit 1
