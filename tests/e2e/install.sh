#!/usr/bin/env bash
# cmake --install puts the program, its manual page and the terminals'
# terminfo entries under the prefix, and the page renders without warnings.
. "$(dirname "$0")/lib.sh"

BUILD=$(dirname "$VARLIN")
PREFIX="$WORK/prefix"
if ! cmake --install "$BUILD" --prefix "$PREFIX" > "$WORK/install.log" 2>&1; then
  echo "FAIL: cmake --install failed"
  sed 's/^/  | /' "$WORK/install.log"
  failures=$((failures + 1))
fi

expect_file() {
  if [ ! -f "$PREFIX/$1" ]; then
    echo "FAIL: $1 is not installed"
    failures=$((failures + 1))
  fi
}
expect_file bin/varlin
expect_file share/man/man1/varlin.1
# The entries are compiled by the build where the build has them.
if [ -d "$BUILD/terminfo" ]; then
  expect_file share/terminfo/v/varlin-h19
  expect_file share/terminfo/v/varlin-vt102-color
fi

if ! "$PREFIX/bin/varlin" --version | grep -q '^varlin (Varlin-MS) '; then
  echo "FAIL: the installed program does not run"
  failures=$((failures + 1))
fi

MANWIDTH=80 man --warnings -l "$PREFIX/share/man/man1/varlin.1" > "$WORK/page.txt" 2> "$WORK/warnings.txt"
if [ -s "$WORK/warnings.txt" ]; then
  echo "FAIL: the manual page renders with warnings:"
  sed 's/^/  | /' "$WORK/warnings.txt"
  failures=$((failures + 1))
fi
for heading in OPTIONS LINES DRIVES "INTERACTIVE AND PLAIN MODE" KEYS "VT102 EMULATION" "LOCAL COMMANDS" \
               "EXIT STATUS" FILES; do
  if ! grep -qx "$heading" "$WORK/page.txt"; then
    echo "FAIL: the manual page has no $heading section"
    failures=$((failures + 1))
  fi
done
grep -q 'MSVARLIN.INI' "$WORK/page.txt" || { echo "FAIL: MSVARLIN.INI not described"; failures=$((failures + 1)); }
finish
