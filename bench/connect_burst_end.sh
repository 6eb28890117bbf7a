#!/usr/bin/env bash
# Whether the end of a long burst reaches CONNECT's screen: a host on a
# socat pty pair writes a text file and a marker line, with XON/XOFF
# honoured by its tty, while the program shows it in CONNECT in a tmux pane
# of 80x25; RUNS times. A run whose marker never shows is told apart: if an
# XON put straight into the host's tty input (not sent by the program)
# lets the screen go on, the host was held by our stop character with no
# resume after it (and each such stall is counted); if not, the bytes were
# lost on the way.
#
#   bench/connect_burst_end.sh VARLIN [MEGABYTES] [RUNS]
#
# PIN, when set, comes before the program's command (PIN="taskset -c 5"
# puts its reader thread and its terminal on one core).
set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
MEGABYTES=${2:-50}
RUNS=${3:-10}
WORK=$(mktemp -d /tmp/varlin-bench-XXXXXX)
SOCKET="$WORK/tmux.sock"
relay=
writer=
trap 'tmux -S "$SOCKET" kill-server 2>/dev/null; [ -n "$writer" ] && kill "$writer" 2>/dev/null;
  [ -n "$relay" ] && kill "$relay" 2>/dev/null; rm -rf "$WORK"' EXIT
tm() { tmux -S "$SOCKET" "$@"; }

seq -f 'line %08g of the text that the terminal benchmark pages through' 1 $((MEGABYTES * 1000000 / 64)) \
  > "$WORK/big.txt"
echo "file: $(stat -c %s "$WORK/big.txt") bytes, $RUNS runs"

# An XON in the host tty's input, as if the far end had sent it.
resume_host() {
  python3 -c 'import fcntl, os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.ioctl(fd, termios.TIOCSTI, b"\x11")' "$1"
}

# marker_shows MARKER: waits for it on the screen; false once the screen
# has stood still for 3 s without it.
marker_shows() {
  local screen last= still=0
  while :; do
    screen=$(tm capture-pane -t c -p)
    grep -qx "$1" <<<"$screen" && return 0
    sleep 0.1
    if [ "$screen" = "$last" ]; then
      still=$((still + 1))
      [ $still -ge 30 ] && return 1
    else
      still=0 last=$screen
    fi
  done
}

whole=0 held=0 lost=0
for ((run = 1; run <= RUNS; run++)); do
  rm -f "$WORK/a" "$WORK/b"
  socat pty,raw,echo=0,link="$WORK/a" pty,raw,echo=0,link="$WORK/b" 2>/dev/null &
  relay=$!
  for ((i = 0; i < 100; i++)); do [ -e "$WORK/a" ] && [ -e "$WORK/b" ] && break; sleep 0.05; done
  tm new-session -d -s c -x 80 -y 25 -c "$WORK" "${PIN:-} $VARLIN --com1 $WORK/a"
  until tm capture-pane -t c -p | grep -q 'Varlin-MS>'; do sleep 0.05; done
  tm send-keys -t c "connect" Enter
  until tm capture-pane -t c -p | grep -q 'Esc chr:'; do sleep 0.05; done
  # A host's tty as a login leaves it: its output stops at our XOFF.
  stty -F "$WORK/b" sane -echo ixon
  marker="BURST-$run-END"
  (cat "$WORK/big.txt"; echo "$marker") > "$WORK/b" &
  writer=$!
  outcome=whole stalls=0
  until marker_shows "$marker"; do
    # Held: each XON lets it go on, maybe to another stall further on.
    # Lost: an XON brings nothing more.
    screen=$(tm capture-pane -t c -p)
    echo "run $run: stood still at: $(grep -v '^$' <<<"$screen" | tail -2 | head -1)"
    outcome=held stalls=$((stalls + 1))
    resume_host "$WORK/b"
    sleep 0.5
    if [ "$(tm capture-pane -t c -p)" = "$screen" ]; then outcome=lost; break; fi
  done
  [ "$outcome" = whole ] || echo "run $run: $outcome after $stalls stalls"
  case $outcome in whole) whole=$((whole + 1)) ;; held) held=$((held + 1)) ;; lost) lost=$((lost + 1)) ;; esac
  kill "$writer" 2>/dev/null; wait "$writer" 2>/dev/null; writer=
  tm kill-server 2>/dev/null
  kill "$relay" 2>/dev/null; wait "$relay" 2>/dev/null; relay=
done
echo "$RUNS runs of $MEGABYTES MB: $whole whole, $held held by our stop with no resume, $lost lost"
