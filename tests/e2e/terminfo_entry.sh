#!/bin/bash
# The varlin-h19 and varlin-vt102-color entries as the build compiled them,
# beside the binary: tput of each capability they declare, run on a
# pseudo-terminal, must draw on each emulator the screen tmux showed for the
# same script under its own terminal type (the recorded tput fixtures).
# Catches an entry edited away from what its emulator does.

set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
BUILD=$(dirname "$VARLIN")
FIXTURES=$(readlink -f "$(dirname "$0")/../terminal/fixtures")
WORK=$(mktemp -d /tmp/varlin-e2e-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

for entry in varlin-h19 varlin-vt102-color; do
  [ -f "$BUILD/terminfo/v/$entry" ] || { echo "FAIL: no $BUILD/terminfo/v/$entry"; exit 1; }
done
for tool in heath19_screen vt102_screen; do
  [ -x "$BUILD/$tool" ] || { echo "FAIL: no $tool beside $VARLIN"; exit 1; }
done

# script(1) gives tput a terminal, so that line ends go out as CR LF as they
# did when the fixture was recorded.
(cd "$FIXTURES" && TPUT_CAPS_WAIT=0 TERM=varlin-h19 TERMINFO_DIRS="$BUILD/terminfo" \
  timeout 20 script -q -E never -c "sh tput_caps.sh" /dev/null </dev/null) >"$WORK/stream"
"$BUILD/heath19_screen" "$WORK/stream" >"$WORK/screen"
if ! diff -u "$FIXTURES/tput.screen" "$WORK/screen"; then
  echo "FAIL: the compiled varlin-h19 draws another screen than tmux showed"
  exit 1
fi

(cd "$FIXTURES/vt102" && TPUT_CAPS_WAIT=0 TERM=varlin-vt102-color TERMINFO_DIRS="$BUILD/terminfo" \
  timeout 20 script -q -E never -c "sh tput_caps.sh" /dev/null </dev/null) >"$WORK/vt102.stream"
"$BUILD/vt102_screen" "$WORK/vt102.stream" >"$WORK/vt102.screen"
if ! diff -u "$FIXTURES/vt102/tput.varlin-vt102-color.screen" "$WORK/vt102.screen"; then
  echo "FAIL: the compiled varlin-vt102-color draws another screen than tmux showed"
  exit 1
fi
echo "terminfo_entry: passed"
