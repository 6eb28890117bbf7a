#!/usr/bin/env bash
# `cat` of a 50 MB text file in a tmux pane of 80x25, once through CONNECT
# on an exec: line to a local shell and once in a plain pane, in one run:
# the wall time from the command being typed until its end marker is on the
# screen, for each, and their ratio. Then the program is left idle in
# CONNECT for a few seconds and its CPU time and wake-ups are counted.
#
#   bench/connect_cat.sh build/varlin [MEGABYTES] [IDLE_SECONDS]
set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
MEGABYTES=${2:-50}
IDLE=${3:-5}
WORK=$(mktemp -d /tmp/varlin-bench-XXXXXX)
SOCKET="$WORK/tmux.sock"
trap 'tmux -S "$SOCKET" kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
tm() { tmux -S "$SOCKET" "$@"; }

# Text lines of 64 bytes, ending in a line end.
seq -f 'line %08g of the text that the terminal benchmark pages through' 1 $((MEGABYTES * 1000000 / 64)) \
  > "$WORK/big.txt"
echo "file: $(stat -c %s "$WORK/big.txt") bytes"

now() { date +%s.%N; }

# cat_in NAME: types the cat into the pane and waits for its marker.
cat_in() {
  local start end
  tm send-keys -t "$1" "clear" Enter
  sleep 0.5
  start=$(now)
  tm send-keys -t "$1" "cat big.txt; echo CAT-DONE" Enter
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
tm send-keys -t connect "connect" Enter
until tm capture-pane -t connect -p | grep -q 'Esc chr:'; do sleep 0.05; done
connect=$(cat_in connect)

printf 'plain pane: %6.2f s\n' "$plain"
printf 'CONNECT:    %6.2f s\n' "$connect"
printf 'ratio CONNECT / plain: %.2f\n' "$(echo "$connect / $plain" | bc -l)"

# Idle: no output, no keys. CPU ticks and voluntary wake-ups of every thread.
pid=$(tm list-panes -t connect -F '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
wakeups() { cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
sleep 1
t0=$(ticks); w0=$(wakeups)
sleep "$IDLE"
t1=$(ticks); w1=$(wakeups)
echo "idle in CONNECT for $IDLE s: $((t1 - t0)) CPU ticks, $((w1 - w0)) wake-ups"
