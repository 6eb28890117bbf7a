#!/usr/bin/env bash
# CONNECT in plain mode: standard input's lines are typed to the host, the
# host's text comes out as lines without its escape sequences, and the
# escape character or the end of input ends the session once the host's
# answer has been shown.
. "$(dirname "$0")/lib.sh"

SHELL_LINE="exec:stty sane; PS1='\$ ' exec bash --norc --noprofile -i"
cd "$WORK" || exit 1

out=$(printf 'connect\necho hi-$((1+2))\n\035cstatus\n' | timeout 30 "$VARLIN" --com1 "$SHELL_LINE")
grep -qx 'hi-3' <<<"$out" || { echo "FAIL: no answer from the host:"; echo "$out"; failures=$((failures + 1)); }
grep -q $'\e' <<<"$out" && { echo "FAIL: escape sequences in the output"; failures=$((failures + 1)); }
grep -q '^Varlin-MS>status' <<<"$out" || { echo "FAIL: the escape command did not close the session"; failures=$((failures + 1)); }
grep -q 'HEATH-19 emulation On' <<<"$out" || { echo "FAIL: the command after the session did not run"; failures=$((failures + 1)); }

out=$(printf 'log plain.log\nconnect\necho the-end\n' | timeout 30 "$VARLIN" --com1 "$SHELL_LINE")
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: ended with status $rc"; failures=$((failures + 1)); }
grep -qx 'the-end' <<<"$out" || { echo "FAIL: the end of input came before the answer:"; echo "$out"; failures=$((failures + 1)); }
grep -q 'the-end' PLAIN.LOG || { echo "FAIL: the log lacks the session"; failures=$((failures + 1)); }
finish
