#!/bin/bash
# SET, STATUS, SHOW MACRO, TAKE and DO through the built program in plain
# mode: commands on standard input, console lines on standard output.

set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
WORK=$(mktemp -d /tmp/varlin-e2e-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0

expect_line() {  # TEXT: some output line reads exactly TEXT
  if ! grep -qxF -- "$1" "$WORK/out"; then
    echo "FAIL: no line '$1'; the output was:"
    sed 's/^/  | /' "$WORK/out"
    failures=$((failures + 1))
  fi
}

printf 'set send quote 36\r\nset timer on\r\n' > quiet.cmd
printf 'take quiet.cmd\rdefine x set bell off,set escape !\rdo x\rstatus\rshow macro\rset send timeout 10 \rtake nothing\r' \
  | timeout 20 "$VARLIN" | tr -d '\r' > "$WORK/out"

expect_line ' Escape character: !                     Session logging Off'
expect_line ' Warning On                              No bell after transfer'
expect_line ' Send cntrl char prefix: $               Receive cntrl char prefix: #'
expect_line ' Timer On                                8-bit quoting done only on request'
expect_line ' IBM = set timer on\15set parity mark\15set local-echo on\15set handshake xon\15set flow none\15'
expect_line ' X = set bell off\15set escape !'
expect_line '?Not confirmed'
expect_line 'Take file not found'

# A last line without a line end runs, as it does in a command file.
printf 'set bell off\nstatus' | timeout 20 "$VARLIN" | tr -d '\r' > "$WORK/out"
expect_line ' Warning On                              No bell after transfer'

exit $((failures > 0))
