#!/usr/bin/env bash
# The transfer data path against an ideal exchanger, side by side on the same
# line_relay cable: round trips per second and CPU per packet on each side
# over an unlimited pty pair, throughput as a share of what the packets allow
# (beside the ideal exchanger's share on the same line) and receiver CPU per
# MiB against rz at 115200 bit/s, and system calls per
# packet (strace -c -f).
#
#   bench/exchange_bench.sh [BUILD_DIR] [REPEAT]   (defaults: build-bench, 3)
#
# The unlimited line runs BENCH_ROUNDS (default 15) short rounds, each a
# varlin transfer of a BENCH_FAST-byte random file (default 256 KiB) and then
# the ideal exchanger twice for as many round trips: as it is, and with
# --hearing (waiting as a program that also hears signals and bounds its waits
# must: epoll_wait, then read). A round's figures are taken within a second
# or two of each other, so each ratio is worked out per round and the median
# of the rounds shown with its quartiles: this machine's speed moves by a
# third from one minute to the next. The 115200 bit/s line runs REPEAT times
# with a BENCH_SLOW-byte text file (default 128 KiB). Needs varlin,
# line_relay, ideal_exchanger and run_timed in BUILD_DIR, lrzsz, strace, perl.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(readlink -f "${1:-$ROOT/build-bench}")
REPEAT=${2:-3}
ROUNDS=${BENCH_ROUNDS:-15}
VARLIN=$BUILD/varlin
RELAY=$BUILD/line_relay
IDEAL=$BUILD/ideal_exchanger
TIMED=$BUILD/run_timed
FAST=${BENCH_FAST:-262144}
SLOW=${BENCH_SLOW:-131072}
SLOW_IDEAL=${BENCH_SLOW_IDEAL:-400}  # round trips of the ideal exchanger at 115200
BPS=115200
for tool in "$VARLIN" "$RELAY" "$IDEAL" "$TIMED" sz rz strace perl; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/varlin-exchange-XXXXXX)
relay_pid=
trap '[ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
# shellcheck source=bench/bench_lib.sh
. "$ROOT/bench/bench_lib.sh"

mkdir -p "$WORK/files"
make_random "$WORK/files/fast" "$FAST"
make_text "$WORK/files/slow" "$SLOW"

# Field N of a run_timed file.
timed() { awk -v n="$2" '{ print $n }' "$1"; }
cpu() { awk '{ printf "%.6f", $2 + $3 }' "$1"; }
frames() { sed -n "s/^$2 frames=\([0-9]*\).*/\1/p" "$1"; }
line_in() { sed -n "s/^$2 in=\([0-9]*\).*/\1/p" "$1"; }

# A varlin transfer of FILE over the cable; TRACE=1 counts each side's
# system calls into DIR/send.strace and DIR/recv.strace.
# The ideal exchanger is stop-and-wait with normal packets and the
# one-character check, so varlin is set to the same.
BASIC="set block-check-type 1, set transfer window 1, set transfer long-packets 0"
varlin_pair() {  # DIR FILE [TRACE]
  local dir=$1 file=$2 trace=${3:-0}
  local wrap_send=() wrap_recv=()
  if [ "$trace" = 1 ]; then
    wrap_send=(strace -c -f -o "$dir/send.strace")
    wrap_recv=(strace -c -f -o "$dir/recv.strace")
  fi
  mkdir -p "$dir/send" "$dir/recv"
  cp "$WORK/files/$file" "$dir/send/DATA.BIN"
  (cd "$dir/recv" && exec "$TIMED" "$dir/recv.time" "${wrap_recv[@]}" "$VARLIN" --com1 "$dir/b" \
    "set timer on, $BASIC, receive" </dev/null >"$dir/recv.out" 2>&1) &
  local recv=$!
  sleep 0.3
  (cd "$dir/send" && exec "$TIMED" "$dir/send.time" "${wrap_send[@]}" "$VARLIN" --com1 "$dir/a" \
    "set timer on, $BASIC, send DATA.BIN" </dev/null >"$dir/send.out" 2>&1)
  wait "$recv"
  stop_relay
  cmp -s "$WORK/files/$file" "$dir/recv/DATA.BIN" || echo "# $file: received file DIFFERS" >&2
}

ideal_pair() {  # DIR COUNT [TRACE [--hearing]]
  local dir=$1 count=$2 trace=${3:-0} hearing=${4:-}
  local wrap_send=() wrap_recv=()
  if [ "$trace" = 1 ]; then
    wrap_send=(strace -c -f -o "$dir/send.strace")
    wrap_recv=(strace -c -f -o "$dir/recv.strace")
  fi
  "$TIMED" "$dir/recv.time" "${wrap_recv[@]}" "$IDEAL" answer "$dir/b" "$count" $hearing &
  local recv=$!
  sleep 0.3
  "$TIMED" "$dir/send.time" "${wrap_send[@]}" "$IDEAL" send "$dir/a" "$count" $hearing
  wait "$recv"
  stop_relay
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.0f%%", (lo > 0 ? 100 * (hi - lo) / lo : 0) }'; }
# The first and third quartiles, "Q1-Q3".
quartiles() { sort -g | awk '{ v[NR] = $1 } END { printf "%s-%s", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'; }

echo "# $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# unlimited line: $ROUNDS rounds of a ${FAST}-byte random file; ${BPS} bit/s line: ${SLOW}-byte text file, $REPEAT runs"
results=$WORK/results
: > "$results"
# Round trips per second and CPU per packet of one side's run_timed files.
rates() {  # DIR PACKETS PREFIX
  awk -v p="$2" -v k="$3" -v w="$(timed "$1/send.time" 1)" -v s="$(cpu "$1/send.time")" -v c="$(cpu "$1/recv.time")" \
    'BEGIN { printf "%s_rt %.1f\n%s_send_us %.2f\n%s_recv_us %.2f\n", k, p / w, k, 1e6 * s / p, k, 1e6 * c / p }'
}
for ((r = 1; r <= ROUNDS; r++)); do
  # Unlimited line: varlin, then the ideal exchanger for as many round trips,
  # plain and hearing.
  dir=$WORK/run-v$r
  start_relay "$dir" --frames 1
  varlin_pair "$dir" fast
  packets=$(frames "$dir/stats" "a>b")
  rates "$dir" "$packets" varlin > "$WORK/round"
  dir=$WORK/run-i$r
  start_relay "$dir"
  ideal_pair "$dir" "$packets"
  rates "$dir" "$packets" ideal >> "$WORK/round"
  dir=$WORK/run-h$r
  start_relay "$dir"
  ideal_pair "$dir" "$packets" 0 --hearing
  rates "$dir" "$packets" hearing >> "$WORK/round"
  cat "$WORK/round" >> "$results"
  awk '{ v[$1] = $2 } END {
    printf "rt_of_ideal %.2f\nrt_of_hearing %.2f\n", 100 * v["varlin_rt"] / v["ideal_rt"], 100 * v["varlin_rt"] / v["hearing_rt"]
    printf "send_of_ideal %.3f\nrecv_of_ideal %.3f\n", v["varlin_send_us"] / v["ideal_send_us"], v["varlin_recv_us"] / v["ideal_recv_us"]
  }' "$WORK/round" >> "$results"
done
for ((r = 1; r <= REPEAT; r++)); do
  # 115200 bit/s: varlin against what its packets allow, and rz's CPU.
  dir=$WORK/run-s$r
  start_relay "$dir" --bps "$BPS"
  varlin_pair "$dir" slow
  awk -v size="$SLOW" -v w="$(timed "$dir/send.time" 1)" -v c="$(cpu "$dir/recv.time")" \
      -v ab="$(line_in "$dir/stats" "a>b")" -v ba="$(line_in "$dir/stats" "b>a")" -v bps="$BPS" 'BEGIN {
    allowed = size / (ab + ba) * bps / 10
    printf "slow_rate %.1f\nslow_of_allowed %.2f\nslow_recv_s_mib %.4f\n", size / w, 100 * size / w / allowed, c / (size / 1048576)
  }' >> "$results"
  dir=$WORK/run-z$r
  mkdir -p "$dir/send" "$dir/recv"
  cp "$WORK/files/slow" "$dir/send/DATA.BIN"
  start_relay "$dir" --bps "$BPS"
  (cd "$dir/recv" && exec "$TIMED" "$dir/recv.time" rz -b -y -q <"$dir/b" >"$dir/b" 2>/dev/null) &
  recv=$!
  sleep 0.3
  (cd "$dir/send" && exec "$TIMED" "$dir/send.time" sz -b -q DATA.BIN <"$dir/a" >"$dir/a" 2>/dev/null)
  wait "$recv"
  stop_relay
  awk -v size="$SLOW" -v c="$(cpu "$dir/recv.time")" 'BEGIN { printf "rz_recv_s_mib %.4f\n", c / (size / 1048576) }' >> "$results"
  # The ideal exchanger's share of what its packets allow on the same line:
  # the most a stop-and-wait exchange gets there on this machine.
  dir=$WORK/run-j$r
  start_relay "$dir" --bps "$BPS"
  ideal_pair "$dir" "$SLOW_IDEAL"
  awk -v n="$SLOW_IDEAL" -v w="$(timed "$dir/send.time" 1)" -v bps="$BPS" \
    'BEGIN { printf "ideal_slow_of_allowed %.2f\n", 100 * (n * (97 + 6) / (bps / 10)) / w }' >> "$results"
done

m() { awk -v k="$1" '$1 == k { print $2 }' "$results" | median; }
s() { awk -v k="$1" '$1 == k { print $2 }' "$results" | spread; }
q() { awk -v k="$1" '$1 == k { print $2 }' "$results" | quartiles; }
echo
printf "%-46s %10s %10s %10s\n" "figure (median)" varlin ideal hearing
printf "%-46s %10s %10s %10s\n" "unlimited: round trips/s" "$(m varlin_rt)" "$(m ideal_rt)" "$(m hearing_rt)"
printf "%-46s %10s %10s %10s\n" "unlimited: sender CPU us/packet" "$(m varlin_send_us)" "$(m ideal_send_us)" "$(m hearing_send_us)"
printf "%-46s %10s %10s %10s\n" "unlimited: receiver CPU us/packet" "$(m varlin_recv_us)" "$(m ideal_recv_us)" "$(m hearing_recv_us)"
echo
printf "%-46s %10s %10s %8s\n" "figure (median of $REPEAT)" varlin reference spread
row() {  # LABEL VARLIN_KEY REF_KEY
  printf "%-46s %10s %10s %8s\n" "$1" "$(m "$2")" "$(m "$3")" "$(s "$2")/$(s "$3")"
}
row "115200: receiver CPU s/MiB (ref: rz)" slow_recv_s_mib rz_recv_s_mib
row "115200: % of what the packets allow (ref: ideal)" slow_of_allowed ideal_slow_of_allowed
printf "%-46s %10s\n" "115200: varlin bytes/s" "$(m slow_rate)"
echo
echo "# per-round ratios on the unlimited line: median (quartiles) of $ROUNDS rounds"
printf "ratio: round trips/s, varlin / ideal            %6.1f %%   (%s; goal >= 90 %%)\n" "$(m rt_of_ideal)" "$(q rt_of_ideal)"
printf "ratio: round trips/s, varlin / hearing ideal    %6.1f %%   (%s)\n" "$(m rt_of_hearing)" "$(q rt_of_hearing)"
printf "ratio: sender CPU per packet, varlin / ideal    %6.2f     (%s; goal <= 2)\n" "$(m send_of_ideal)" "$(q send_of_ideal)"
printf "ratio: receiver CPU per packet, varlin / ideal  %6.2f     (%s; goal <= 2)\n" "$(m recv_of_ideal)" "$(q recv_of_ideal)"
awk -v p="$(m slow_of_allowed)" -v vz="$(m slow_recv_s_mib)" -v z="$(m rz_recv_s_mib)" -v ip="$(m ideal_slow_of_allowed)" 'BEGIN {
  printf "ratio: 115200 throughput of what packets allow %6.1f %%   (goal >= 97 %%; the ideal exchanger: %.1f %%)\n", p, ip
  printf "ratio: 115200 receiver CPU per MiB, varlin / rz %5.2f     (goal <= 1)\n", vz / z
}'

# ---- System calls per packet (unlimited line) ------------------------------
echo
echo "# system calls per packet (strace -c -f; the ideal exchanger for as many round trips)"
dir=$WORK/strace-v
start_relay "$dir" --frames 1
varlin_pair "$dir" fast 1
packets=$(frames "$dir/stats" "a>b")
dir2=$WORK/strace-i
start_relay "$dir2"
ideal_pair "$dir2" "$packets" 1
dir3=$WORK/strace-h
start_relay "$dir3"
ideal_pair "$dir3" "$packets" 1 --hearing
per_packet() {  # STRACE_FILE
  awk -v p="$packets" 'NR > 2 && $1 ~ /^[0-9.]+$/ && NF >= 5 {
      calls = $4; name = $NF; if (calls / p >= 0.05) printf " %s %.2f", name, calls / p }' "$1"
  echo
}
echo "packets: $packets"
for side in send recv; do
  printf "varlin  %s:" "$side"; per_packet "$WORK/strace-v/$side.strace"
  printf "ideal   %s:" "$side"; per_packet "$dir2/$side.strace"
  printf "hearing %s:" "$side"; per_packet "$dir3/$side.strace"
done
