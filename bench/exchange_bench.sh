#!/usr/bin/env bash
# The transfer data path against an ideal exchanger, side by side on the same
# line_relay cable: round trips per second and CPU per packet on each side
# over an unlimited pty pair, throughput as a share of what the packets allow
# (beside the ideal exchanger's share on the same line) and receiver CPU per
# MiB against rz at 115200 bit/s, and system calls per
# packet (strace -c -f). Each measurement is repeated and the median shown.
#
#   bench/exchange_bench.sh [BUILD_DIR] [REPEAT]   (defaults: build-bench, 5)
#
# BENCH_FAST (default 1 MiB) is the random file on the unlimited line,
# BENCH_SLOW (default 128 KiB) the text file at 115200 bit/s. Needs varlin,
# line_relay, ideal_exchanger and run_timed in BUILD_DIR, lrzsz, strace, perl.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(readlink -f "${1:-$ROOT/build-bench}")
REPEAT=${2:-5}
VARLIN=$BUILD/varlin
RELAY=$BUILD/line_relay
IDEAL=$BUILD/ideal_exchanger
TIMED=$BUILD/run_timed
FAST=${BENCH_FAST:-1048576}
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
    "set timer on, receive" </dev/null >"$dir/recv.out" 2>&1) &
  local recv=$!
  sleep 0.3
  (cd "$dir/send" && exec "$TIMED" "$dir/send.time" "${wrap_send[@]}" "$VARLIN" --com1 "$dir/a" \
    "set timer on, send DATA.BIN" </dev/null >"$dir/send.out" 2>&1)
  wait "$recv"
  stop_relay
  cmp -s "$WORK/files/$file" "$dir/recv/DATA.BIN" || echo "# $file: received file DIFFERS" >&2
}

ideal_pair() {  # DIR COUNT [TRACE]
  local dir=$1 count=$2 trace=${3:-0}
  local wrap_send=() wrap_recv=()
  if [ "$trace" = 1 ]; then
    wrap_send=(strace -c -f -o "$dir/send.strace")
    wrap_recv=(strace -c -f -o "$dir/recv.strace")
  fi
  "$TIMED" "$dir/recv.time" "${wrap_recv[@]}" "$IDEAL" answer "$dir/b" "$count" &
  local recv=$!
  sleep 0.3
  "$TIMED" "$dir/send.time" "${wrap_send[@]}" "$IDEAL" send "$dir/a" "$count"
  wait "$recv"
  stop_relay
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.0f%%", (lo > 0 ? 100 * (hi - lo) / lo : 0) }'; }

echo "# $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# unlimited line: ${FAST}-byte random file; ${BPS} bit/s line: ${SLOW}-byte text file; $REPEAT runs each"
results=$WORK/results
: > "$results"
for ((r = 1; r <= REPEAT; r++)); do
  # Unlimited line: varlin, then the ideal exchanger for as many round trips.
  dir=$WORK/run-v$r
  start_relay "$dir" --frames 1
  varlin_pair "$dir" fast
  packets=$(frames "$dir/stats" "a>b")
  awk -v p="$packets" -v w="$(timed "$dir/send.time" 1)" -v s="$(cpu "$dir/send.time")" -v c="$(cpu "$dir/recv.time")" \
    'BEGIN { printf "varlin_rt %.1f\nvarlin_send_us %.2f\nvarlin_recv_us %.2f\n", p / w, 1e6 * s / p, 1e6 * c / p }' >> "$results"
  dir=$WORK/run-i$r
  start_relay "$dir"
  ideal_pair "$dir" "$packets"
  awk -v p="$packets" -v w="$(timed "$dir/send.time" 1)" -v s="$(cpu "$dir/send.time")" -v c="$(cpu "$dir/recv.time")" \
    'BEGIN { printf "ideal_rt %.1f\nideal_send_us %.2f\nideal_recv_us %.2f\n", p / w, 1e6 * s / p, 1e6 * c / p }' >> "$results"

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
echo
printf "%-44s %12s %12s %8s\n" "figure (median of $REPEAT)" varlin reference spread
row() {  # LABEL VARLIN_KEY REF_KEY
  printf "%-44s %12s %12s %8s\n" "$1" "$(m "$2")" "$(m "$3")" "$(s "$2")/$(s "$3")"
}
row "unlimited: round trips/s (ref: ideal)" varlin_rt ideal_rt
row "unlimited: sender CPU us/packet (ref: ideal)" varlin_send_us ideal_send_us
row "unlimited: receiver CPU us/packet (ref: ideal)" varlin_recv_us ideal_recv_us
row "115200: receiver CPU s/MiB (ref: rz)" slow_recv_s_mib rz_recv_s_mib
row "115200: % of what the packets allow (ref: ideal)" slow_of_allowed ideal_slow_of_allowed
printf "%-44s %12s\n" "115200: varlin bytes/s" "$(m slow_rate)"
echo
awk -v a="$(m varlin_rt)" -v b="$(m ideal_rt)" -v cs="$(m varlin_send_us)" -v is="$(m ideal_send_us)" \
    -v cr="$(m varlin_recv_us)" -v ir="$(m ideal_recv_us)" -v p="$(m slow_of_allowed)" \
    -v vz="$(m slow_recv_s_mib)" -v z="$(m rz_recv_s_mib)" -v ip="$(m ideal_slow_of_allowed)" 'BEGIN {
  printf "ratio: round trips/s, varlin / ideal           %6.1f %%   (goal >= 90 %%)\n", 100 * a / b
  printf "ratio: sender CPU per packet, varlin / ideal   %6.2f     (goal <= 2)\n", cs / is
  printf "ratio: receiver CPU per packet, varlin / ideal %6.2f     (goal <= 2)\n", cr / ir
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
per_packet() {  # STRACE_FILE
  awk -v p="$packets" 'NR > 2 && $1 ~ /^[0-9.]+$/ && NF >= 5 {
      calls = $4; name = $NF; if (calls / p >= 0.05) printf " %s %.2f", name, calls / p }' "$1"
  echo
}
echo "packets: $packets"
for side in send recv; do
  printf "varlin %s:" "$side"; per_packet "$WORK/strace-v/$side.strace"
  printf "ideal  %s:" "$side"; per_packet "$dir2/$side.strace"
done
