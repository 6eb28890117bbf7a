#!/usr/bin/env bash
# `cat` of a coloured log (a boot log's status lines in ANSI colour, 50 MB by
# default) in a tmux pane of 80x25, once through CONNECT in VT102 mode on an
# exec: line to a local shell and once in a plain pane, in one run: the wall
# time from the command being typed until its end marker is on the screen,
# for each, and their ratio.
#
#   bench/connect_cat_vt102.sh build/varlin [MEGABYTES]
set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
MEGABYTES=${2:-50}
WORK=$(mktemp -d /tmp/varlin-bench-XXXXXX)
SOCKET="$WORK/tmux.sock"
trap 'tmux -S "$SOCKET" kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
tm() { tmux -S "$SOCKET" "$@"; }

# Lines of 64 to 80 bytes: green OK, now and then a red FAILED or a yellow
# bold warning, the unit's name in bright white.
awk -v bytes=$((MEGABYTES * 1000000)) 'BEGIN {
  for (n = 1; total < bytes; n++) {
    if (n % 17 == 0) status = "\033[0;1;31mFAILED\033[0m";
    else if (n % 5 == 0) status = "\033[1;33m WARN \033[0m";
    else status = "\033[0;32m  OK  \033[0m";
    line = sprintf("[%s] Started \033[97munit-%08d\033[0m of the boot log", status, n);
    print line;
    total += length(line) + 1;
  }
}' > "$WORK/colour.log"
echo "file: $(stat -c %s "$WORK/colour.log") bytes"

now() { date +%s.%N; }

# cat_in NAME: types the cat into the pane and waits for its marker.
cat_in() {
  local start end
  tm send-keys -t "$1" "clear" Enter
  sleep 0.5
  start=$(now)
  tm send-keys -t "$1" "cat colour.log; echo CAT-DONE" Enter
  until tm capture-pane -t "$1" -p | grep -qx 'CAT-DONE'; do sleep 0.02; done
  end=$(now)
  echo "$end - $start" | bc
}

tm new-session -d -s plain -x 80 -y 25 -c "$WORK" "env PS1='$ ' bash --norc --noprofile"
sleep 0.5
plain=$(cat_in plain)

tm new-session -d -s connect -x 80 -y 25 -c "$WORK" \
  "$VARLIN --com1 \"exec:stty sane; PS1='\$ ' exec bash --norc --noprofile -i\""
until tm capture-pane -t connect -p | grep -q 'Varlin-MS>'; do sleep 0.05; done
tm send-keys -t connect "set terminal vt102" Enter
tm send-keys -t connect "connect" Enter
until tm capture-pane -t connect -p | grep -q 'Esc chr:'; do sleep 0.05; done
connect=$(cat_in connect)

printf 'plain pane:         %6.2f s\n' "$plain"
printf 'CONNECT in VT102:   %6.2f s\n' "$connect"
printf 'ratio CONNECT / plain: %.2f\n' "$(echo "$connect / $plain" | bc -l)"
