#!/bin/bash
# The varlin-h19 entry as the build compiled it, beside the binary: tput of
# each capability it declares, run on a pseudo-terminal, must draw on the
# emulator the screen tmux showed for the same script under its own terminal
# type (the recorded tput fixture). Catches an entry edited away from what
# the emulator does.

set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
BUILD=$(dirname "$VARLIN")
FIXTURES=$(readlink -f "$(dirname "$0")/../terminal/fixtures")
WORK=$(mktemp -d /tmp/varlin-e2e-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

[ -f "$BUILD/terminfo/v/varlin-h19" ] || { echo "FAIL: no $BUILD/terminfo/v/varlin-h19"; exit 1; }
[ -x "$BUILD/heath19_screen" ] || { echo "FAIL: no heath19_screen beside $VARLIN"; exit 1; }

# script(1) gives tput a terminal, so that line ends go out as CR LF as they
# did when the fixture was recorded.
(cd "$FIXTURES" && TPUT_CAPS_WAIT=0 TERM=varlin-h19 TERMINFO_DIRS="$BUILD/terminfo" \
  timeout 20 script -q -E never -c "sh tput_caps.sh" /dev/null </dev/null) >"$WORK/stream"
"$BUILD/heath19_screen" "$WORK/stream" >"$WORK/screen"
if ! diff -u "$FIXTURES/tput.screen" "$WORK/screen"; then
  echo "FAIL: the compiled entry draws another screen than tmux showed"
  exit 1
fi
echo "terminfo_entry: passed"
