#!/usr/bin/env bash
# The program on a 4 Mbit/s line: a pty pair made by line_relay limited to
# 4,000,000 bit/s each way (10 bits a byte: 400,000 bytes/s), with SET BAUD
# 4000000 on both sides as a user of such an adapter has it.
#
# - A transfer with the extension (SET BLOCK-CHECK-TYPE 3, SET TRANSFER
#    WINDOW 31, SET TRANSFER LONG-PACKETS 9024 on both sides) of a text and
#    a random file: bytes of file per second against what the line allows
#    for the encoded file (line bytes per second times file bytes per line
#    byte, both directions counted), goal >= 90 %.
# - CONNECT at 80x25 in tmux (`varlin -b 4000000 DEVICE`) showing MEGABYTES
#    of host output written at the far end: the time from the first byte
#    written to the end marker on the screen against the time the line
#    needs for those bytes, goal >= 90 % of the line's rate; and the CPU the
#    program spent on it.
#
#   bench/line_4m_bench.sh [BUILD_DIR] [MEGABYTES]   (default: build-bench, 50)
#
# BENCH_FILE (default 8 MiB) is the size of each transferred file;
# BENCH_TRANSFER=0 skips the transfers.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(readlink -f "${1:-$ROOT/build-bench}")
MEGABYTES=${2:-50}
VARLIN=$BUILD/varlin
RELAY=$BUILD/line_relay
FILE_SIZE=${BENCH_FILE:-8388608}
BPS=4000000
for tool in "$VARLIN" "$RELAY" /usr/bin/time tmux perl bc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/varlin-bench-XXXXXX)
SOCKET="$WORK/tmux.sock"
relay_pid=
trap '[ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; tmux -S "$SOCKET" kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM
tm() { tmux -S "$SOCKET" "$@"; }

# shellcheck source=bench/bench_lib.sh
. "$ROOT/bench/bench_lib.sh"

echo "# $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# line: $BPS bit/s each way (line_relay --bps), SET BAUD $BPS on both sides"

# ---- Transfer with the extension -------------------------------------------------
[ "${BENCH_TRANSFER:-1}" = 1 ] && {
EXT="set timer on, set baud $BPS, set block-check-type 3, set transfer window 31, set transfer long-packets 9024"
printf "%-8s %9s %8s %10s %10s %9s %6s %10s %7s %s\n" file bytes seconds bytes/s "line a>b" "line b>a" eff allowed "of it" check
for kind in text random; do
  dir=$WORK/$kind
  mkdir -p "$dir/send" "$dir/recv"
  "make_$kind" "$dir/send/DATA.BIN" "$FILE_SIZE"
  start_relay "$dir" --bps "$BPS" --frames 1
  (cd "$dir/recv" && exec timeout 600 "$VARLIN" --com1 "$dir/b" "$EXT, receive" </dev/null >"$dir/recv.out" 2>&1) &
  recv_pid=$!
  sleep 0.3
  t0=$(date +%s%N)
  (cd "$dir/send" && exec timeout 600 "$VARLIN" --com1 "$dir/a" "$EXT, send DATA.BIN" </dev/null >"$dir/send.out" 2>&1)
  t1=$(date +%s%N)
  wait "$recv_pid"
  stop_relay
  ok=ok
  cmp -s "$dir/send/DATA.BIN" "$dir/recv/DATA.BIN" || ok=DIFFERS
  ab=$(sed -n 's/^a>b in=\([0-9]*\).*/\1/p' "$dir/stats")
  ba=$(sed -n 's/^b>a in=\([0-9]*\).*/\1/p' "$dir/stats")
  awk -v f="$kind" -v size="$FILE_SIZE" -v t0="$t0" -v t1="$t1" -v ab="$ab" -v ba="$ba" -v bps="$BPS" -v ok="$ok" 'BEGIN {
    wall = (t1 - t0) / 1e9; rate = size / wall; per = size / (ab + ba); allowed = per * bps / 10
    printf "%-8s %9d %8.2f %10.0f %10d %9d %6.3f %10.0f %6.1f%% %s\n", f, size, wall, rate, ab, ba, per, allowed, 100 * rate / allowed, ok
  }'
done
}

# ---- CONNECT showing the host's output ---------------------------------------------
echo
dir=$WORK/connect
mkdir -p "$dir"
make_text "$dir/host.txt" $((MEGABYTES * 1000000))
printf '\r\nHOST-OUTPUT-DONE\r\n' >> "$dir/host.txt"
bytes=$(stat -c %s "$dir/host.txt")
start_relay "$dir" --bps "$BPS"
tm new-session -d -s connect -x 80 -y 25 -c "$dir" "$VARLIN -b $BPS $dir/a"
until tm capture-pane -t connect -p | grep -q "Esc chr:"; do sleep 0.05; done
pid=$(tm list-panes -t connect -F '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
c0=$(ticks)
t0=$(date +%s%N)
# The far end stays open after the text: a pty whose last writer closes
# hangs up, and the relay would drop what it still held.
exec 3<>"$dir/b"
cat "$dir/host.txt" >&3 &
writer=$!
until tm capture-pane -t connect -p | grep -q 'HOST-OUTPUT-DONE'; do sleep 0.1; done
t1=$(date +%s%N)
c1=$(ticks)
wait "$writer"
exec 3>&-
stop_relay
hz=$(getconf CLK_TCK)
awk -v bytes="$bytes" -v t0="$t0" -v t1="$t1" -v bps="$BPS" -v cpu=$((c1 - c0)) -v hz="$hz" 'BEGIN {
  wall = (t1 - t0) / 1e9; need = bytes * 10 / bps
  printf "CONNECT: %d bytes of host output shown in %.2f s; the line needs %.2f s: %.1f %% of its rate\n", bytes, wall, need, 100 * need / wall
  printf "CONNECT: %.2f s of CPU (%.1f %% of the time, %.3f s per MB)\n", cpu / hz, 100 * cpu / hz / wall, cpu / hz / (bytes / 1e6)
}'
