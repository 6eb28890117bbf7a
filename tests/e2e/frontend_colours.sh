#!/usr/bin/env bash
# The full-screen frontend on terminals with and without colours: the PC's
# colours as the terminal's, bright foregrounds as bright colours (or bold
# with 8), normal and reverse cells as they were before colour (the
# terminal's own colours), monochrome with no colours or NO_COLOR set, and
# the cursor hidden when the screen says so. Read off tmux's
# capture-pane -e, with the cells drawn by colour_cells beside the binary.
. "$(dirname "$0")/lib.sh"

CELLS="$(dirname "$VARLIN")/colour_cells"
[ -x "$CELLS" ] || { echo "FAIL: no colour_cells beside $VARLIN"; exit 1; }
ESC=$'\e'
# Keeps the tmux server up between the sessions below, each of which ends
# when its program does.
start_session keeper "sleep 600"

# shown NAME TERM [ENV...] -- ATTR...: colour_cells in session NAME, row 0
# as capture-pane -e gives it in $shown.
shown() {
  local name=$1 term=$2
  shift 2
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  start_session "$name" "env TERM=$term ${env[*]} $CELLS $*"
  wait_for "$name" ready 30 || return 1
  shown=$(tm capture-pane -t "$name" -p -e | head -1)
  cursor=$(tm display -p -t "$name" '#{cursor_flag}')
  tm send-keys -t "$name" q
}

# has TEXT WHAT: row 0 holds TEXT.
has() {
  if [[ "$shown" != *"$1"* ]]; then
    echo "FAIL: $2: no '${1//$ESC/^[}' in '${shown//$ESC/^[}'"
    failures=$((failures + 1))
  fi
}

# The cells: a 07, b 70, c 0F, d 04, e 1F, f 4E, g 01, h 00, i 77, j C9, k 08, l 17.
attrs=(07 70 0F 04 1F 4E 01 00 77 C9 08 17)

shown sixteen tmux-256color -- "${attrs[@]}"
has "a ${ESC}[7mb" "normal and reverse as before"
has "${ESC}[1mc" "bold normal text as before"
has "${ESC}[31md" "red"
has "${ESC}[97m${ESC}[44me" "bright white on blue"
has "${ESC}[93m${ESC}[41mf" "yellow on red"
has "${ESC}[34mg" "blue, not underlined"
has "${ESC}[94m${ESC}[41mj" "blink not shown"
has "${ESC}[90mk" "dark grey"
has "${ESC}[44ml" "grey on blue: the terminal's own foreground"
has "g${ESC}[39m   ${ESC}[47m " "black on black hidden, grey on grey a grey blank"
[ "$cursor" = 1 ] || { echo "FAIL: the cursor is hidden"; failures=$((failures + 1)); }

shown eight screen -- "${attrs[@]}"
has "${ESC}[1m${ESC}[44me" "bright white on blue in bold, 8 colours"
has "${ESC}[1m${ESC}[33m${ESC}[41mf" "yellow in bold on red, 8 colours"
has "${ESC}[1m${ESC}[30mk" "dark grey as bold black, 8 colours"

shown none vt100 -- "${attrs[@]}"
has "a ${ESC}[7mb" "monochrome: normal and reverse"
has " d " "monochrome: red as normal text"
has "${ESC}[1;7me" "monochrome: a background as reverse"
has "${ESC}[4mg" "monochrome: 01 underlined"

shown asked tmux-256color NO_COLOR=1 -- "${attrs[@]}"
has " d " "NO_COLOR: monochrome"
has "${ESC}[4mg" "NO_COLOR: 01 underlined"

shown hidden tmux-256color -- --hide-cursor 07
[ "$cursor" = 0 ] || { echo "FAIL: the cursor is shown though the screen hides it"; failures=$((failures + 1)); }

finish
