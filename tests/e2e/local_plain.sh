#!/usr/bin/env bash
# The local commands in plain mode: what a script sees on standard output,
# and what is left on the drive.
. "$(dirname "$0")/lib.sh"

check() {  # check WHAT EXPECTED-PATTERN
  if ! grep -qzP -- "$2" "$WORK/out.txt"; then
    echo "FAIL: $1"
    failures=$((failures + 1))
  fi
}

# COM1 is a line nobody answers on, so no test holds a shared device.
mkdir "$WORK/drive" && cd "$WORK/drive" || exit 1
echo one > ONE.TXT
echo two > two.txt
echo keep > KEEP.DOC
printf '%s\n' 'delete *.*' 'no' 'dir' 'dir *.txt' 'delete *.txt' 'dir' 'delete *.txt' \
  'run' 'run printf [%s] a "b c" $HOME' 'run no-such-program' \
  'local space now' 'space now' 'delete *.*' 'yes' 'dir' |
  "$VARLIN" --com1 tcp:127.0.0.1:9 > "$WORK/out.txt" 2>&1
status=$?
# 'run no-such-program', 'space now' and the DELETE that finds nothing fail:
# the script did not succeed.
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status"; failures=$((failures + 1)); }

# NO keeps every file and says nothing.
check "delete *.* NO" '\nReally erase \*\.\*\? no\nVarlin-MS>dir\n'
# DIRECTORY without an operand lists everything, with one only what matches.
check "dir" 'Varlin-MS>dir\n[^\n]*total[^\n]*\n[^V]*KEEP\.DOC[^V]*ONE\.TXT[^V]*two\.txt\nVarlin-MS>dir \*\.txt\n'
check "dir *.txt" 'Varlin-MS>dir \*\.txt\n[^\nV]*ONE\.TXT\n[^\nV]*two\.txt\nVarlin-MS>delete'
check "delete *.txt" 'Varlin-MS>delete \*\.txt\nFile\(s\) erased\nVarlin-MS>dir\n[^\n]*total[^\n]*\n[^\n]*KEEP\.DOC\nVarlin-MS>'
check "nothing matches" 'Varlin-MS>delete \*\.txt\nFile\(s\) not found\n'
check "run without a program" 'Varlin-MS>run\nMust specify program name\n'
check "run from PATH" 'Varlin-MS>run printf \[%s\] a "b c" \$HOME\n\[a\]\[b c\]\[\$HOME\]\nVarlin-MS>'
check "run a program that is not there" 'Varlin-MS>run no-such-program\nUnable to execute program\n'
check "local space with a word" 'Varlin-MS>local space now\nVarlin-MS>space now\n\?Not confirmed\n'
check "delete *.* YES" 'Really erase \*\.\*\? yes\nFile\(s\) erased\nVarlin-MS>dir\n[^\n]*total 0\n'
[ -z "$(ls -A)" ] || { echo "FAIL: files left: $(ls -A)"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || sed 's/^/  | /' "$WORK/out.txt"
finish
