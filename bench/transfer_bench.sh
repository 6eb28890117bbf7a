#!/usr/bin/env bash
# Transfer speed of the built program against itself over a pty pair made by
# line_relay, beside sz/rz (lrzsz) on the same line: throughput, CPU per MB
# on each side, and wire efficiency (file bytes per byte on the line), over
# an unlimited line, one limited to 115200 bit/s, and one of 9600 bit/s with
# 20 ms of latency each way. The varlin settings: pl94 (receive
# packet-length 94), default, and ext (the transfer extension on both
# sides: a window of 31, long packets of 9024 and the three-character
# check). At the end, ext against its goals: on the rate-limited lines the
# share of what the line allows, on the unlimited line the share of sz/rz.
#
#   bench/transfer_bench.sh [BUILD_DIR]     (default: build-bench)
#
# BENCH_BIG (default 8 MiB) is the file size on the unlimited line,
# BENCH_SLOW (default 256 KiB) on the 115200 bit/s one, BENCH_SLOWEST
# (default 32 KiB) on the 9600 bit/s one; BENCH_PROFILE=0 skips the
# profile. Needs line_relay beside varlin, lrzsz, /usr/bin/time, strace,
# and perf or valgrind for the profile.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(readlink -f "${1:-$ROOT/build-bench}")
VARLIN=$BUILD/varlin
RELAY=$BUILD/line_relay
BIG=${BENCH_BIG:-8388608}
SLOW=${BENCH_SLOW:-262144}
SLOWEST=${BENCH_SLOWEST:-32768}
LATENCY_MS=20
PROFILE=${BENCH_PROFILE:-1}
for tool in "$VARLIN" "$RELAY" /usr/bin/time sz rz perl; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/varlin-bench-XXXXXX)
relay_pid=
trap '[ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; rm -rf "$WORK"' EXIT

# shellcheck source=bench/bench_lib.sh
. "$ROOT/bench/bench_lib.sh"

mkdir -p "$WORK/files"
for kind in text random repetitive; do
  "make_$kind" "$WORK/files/big-$kind" "$BIG"
  "make_$kind" "$WORK/files/slow-$kind" "$SLOW"
  "make_$kind" "$WORK/files/slowest-$kind" "$SLOWEST"
done

# ---- One transfer ------------------------------------------------------------
# run PROGRAM LINE FILE SETTING: prints one result row
run() {
  local program=$1 line=$2 file=$3 setting=$4
  local dir=$WORK/run
  rm -rf "$dir"
  mkdir -p "$dir/send" "$dir/recv"
  cp "$WORK/files/$file" "$dir/send/DATA.BIN"
  local relay_opts=() bps=0
  case $line in
    115200) bps=115200 ;;
    9600+20ms) bps=9600 relay_opts+=(--latency-ms "$LATENCY_MS") ;;
  esac
  [ "$bps" != 0 ] && relay_opts+=(--bps "$bps")
  [ "$program" = varlin ] && relay_opts+=(--frames 1)
  start_relay "$dir" "${relay_opts[@]}"
  local limit=3600 recv_pid t0
  if [ "$program" = varlin ]; then
    local recv_set="set timer on" send_set="set timer on"
    # The pty says 38400; at 9600 the program is told, as on a real line,
    # so it knows how long what the kernel holds takes to leave.
    if [ "$bps" = 9600 ]; then
      recv_set="$recv_set, set baud 9600"
      send_set="$send_set, set baud 9600"
    fi
    [ "$setting" = pl94 ] && recv_set="$recv_set, set receive packet-length 94"
    if [ "$setting" = ext ]; then
      local ext="set block-check-type 3, set transfer window 31, set transfer long-packets 9024"
      recv_set="$recv_set, $ext"
      send_set="$send_set, $ext"
    fi
    (cd "$dir/recv" && exec /usr/bin/time -o "$dir/recv.time" -f "%e %U %S" timeout "$limit" \
      "$VARLIN" --com1 "$dir/b" "$recv_set, receive" </dev/null >"$dir/recv.out" 2>&1) &
    recv_pid=$!
    sleep 0.3
    t0=$(date +%s%N)
    (cd "$dir/send" && exec /usr/bin/time -o "$dir/send.time" -f "%e %U %S" timeout "$limit" \
      "$VARLIN" --com1 "$dir/a" "$send_set, send DATA.BIN" </dev/null >"$dir/send.out" 2>&1)
  else
    # Binary, and no escaping beyond what the protocol always does.
    (cd "$dir/recv" && exec /usr/bin/time -o "$dir/recv.time" -f "%e %U %S" timeout "$limit" \
      rz -b -y -q <"$dir/b" >"$dir/b" 2>"$dir/recv.out") &
    recv_pid=$!
    sleep 0.3
    t0=$(date +%s%N)
    (cd "$dir/send" && exec /usr/bin/time -o "$dir/send.time" -f "%e %U %S" timeout "$limit" \
      sz -b -q DATA.BIN <"$dir/a" >"$dir/a" 2>"$dir/send.out")
  fi
  local t1
  t1=$(date +%s%N)
  wait "$recv_pid"
  stop_relay
  local ok=ok
  cmp -s "$WORK/files/$file" "$dir/recv/DATA.BIN" || ok=DIFFERS
  local size
  size=$(stat -c %s "$WORK/files/$file")
  # The sender's wall time, from its start to its exit.
  local s_wall
  s_wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  read -r _ s_user s_sys < <(tail -1 "$dir/send.time")
  read -r _ r_user r_sys < <(tail -1 "$dir/recv.time")
  local ab ba ans_a ans_b
  ab=$(sed -n 's/^a>b in=\([0-9]*\).*/\1/p' "$dir/stats")
  ba=$(sed -n 's/^b>a in=\([0-9]*\).*/\1/p' "$dir/stats")
  ans_a=$(sed -n 's/^a answers=.* mean-answer-us=\([0-9]*\)/\1/p' "$dir/stats")
  ans_b=$(sed -n 's/^b answers=.* mean-answer-us=\([0-9]*\)/\1/p' "$dir/stats")
  awk -v p="$program" -v l="$line" -v f="${file#*-}" -v set="$setting" -v size="$size" -v wall="$s_wall" \
      -v su="$s_user" -v ss="$s_sys" -v ru="$r_user" -v rs="$r_sys" -v ab="$ab" -v ba="$ba" -v ok="$ok" -v ans="$ans_a/$ans_b" \
      -v bps="$bps" -v protocol="$program" 'BEGIN {
    mb = size / 1048576; rate = size / wall; line = ab + ba
    if (l == "unlimited") { allowed = "-"; pct = "-" }
    else {
      # Stop and wait: the two directions take turns, so the packets allow
      # file bytes per line byte (both ways) times the line byte rate; a
      # streaming protocol has the forward direction to itself.
      per = (protocol == "varlin") ? size / line : size / ab
      allowed = sprintf("%.0f", per * bps / 10); pct = sprintf("%.1f%%", 100 * rate / allowed)
    }
    if (protocol != "varlin") ans = "-"
    printf "%-9s %-10s %-7s %-7s %9d %8.2f %10.0f %8.3f %8.3f %10d %9d %6.3f %9s %7s %9s %s\n",
      l, f, p, set, size, wall, rate, (su + ss) / mb, (ru + rs) / mb, ab, ba, size / line, allowed, pct, ans, ok
  }'
}

header() {
  printf "%-9s %-10s %-7s %-7s %9s %8s %10s %8s %8s %10s %9s %6s %9s %7s %9s %s\n" \
    line file program setting bytes seconds bytes/s "snd s/MB" "rcv s/MB" "line a>b" "line b>a" \
    "eff" "allowed" "of it" "answer us" check
}

echo "# $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, $(uname -r)"
echo "# unlimited line: ${BIG}-byte files; 115200 bit/s line: ${SLOW}-byte files;"
echo "# 9600 bit/s line with ${LATENCY_MS} ms latency each way: ${SLOWEST}-byte files"
echo "# eff = file bytes per line byte (both directions); allowed = what the packets allow at the line's bytes/s;"
echo "# answer us = mean time from a packet's delivery to the first byte of the answer, sender/receiver"
header
for line in unlimited 115200 9600+20ms; do
  case $line in
    unlimited) prefix=big ;;
    115200) prefix=slow ;;
    *) prefix=slowest ;;
  esac
  for kind in text random repetitive; do
    run varlin "$line" "$prefix-$kind" pl94
    run varlin "$line" "$prefix-$kind" default
    run varlin "$line" "$prefix-$kind" ext
    run lrzsz "$line" "$prefix-$kind" -
  done
done | tee "$WORK/rows"

echo
echo "# ext against its goals: >= 95 % of what the line allows (rate-limited), >= 25 % of sz/rz (unlimited)"
awk '$4 == "ext" { if ($1 == "unlimited") ext[$1 " " $2] = $7; else printf "%-9s %-10s ext %s of what the line allows\n", $1, $2, $14 }
     $3 == "lrzsz" && $1 == "unlimited" { sz[$1 " " $2] = $7 }
     END { for (k in ext) if (sz[k] > 0) printf "%-20s ext %.1f%% of sz/rz\n", k, 100 * ext[k] / sz[k] }' "$WORK/rows"

[ "$PROFILE" = 1 ] || exit 0

# ---- Where the time goes (unlimited line) ------------------------------------
echo
echo "# profile: 1 MiB random file, unlimited line, receive packet-length 94"
dir=$WORK/prof
mkdir -p "$dir/send" "$dir/recv"
head -c 1048576 /dev/urandom > "$dir/send/DATA.BIN"
start_relay "$dir"
(cd "$dir/recv" && exec strace -c -f -o "$dir/recv.strace" "$VARLIN" --com1 "$dir/b" \
  "set timer on, set receive packet-length 94, receive" </dev/null >/dev/null 2>&1) &
recv_pid=$!
sleep 0.3
(cd "$dir/send" && exec strace -c -f -o "$dir/send.strace" "$VARLIN" --com1 "$dir/a" \
  "set timer on, send DATA.BIN" </dev/null >/dev/null 2>&1)
wait "$recv_pid"
stop_relay
packets=$(( $(sed -n 's/^a>b in=\([0-9]*\).*/\1/p' "$dir/stats") / 96 ))
echo "# system calls per side (strace -c), about $packets packets:"
echo "# % time, seconds, usecs/call, calls, errors, syscall"
for side in send recv; do
  echo "## $side"
  awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && NF >= 5 { print }' "$dir/$side.strace" | sort -k4,4nr | head -8
done

if command -v perf >/dev/null && perf record -o "$dir/probe.data" true >/dev/null 2>&1; then
  start_relay "$dir"
  rm -rf "$dir/recv"/*
  (cd "$dir/recv" && exec perf record -q -g -o "$dir/recv.perf" "$VARLIN" --com1 "$dir/b" \
    "set timer on, set receive packet-length 94, receive" </dev/null >/dev/null 2>&1) &
  recv_pid=$!
  sleep 0.3
  (cd "$dir/send" && exec perf record -q -g -o "$dir/send.perf" "$VARLIN" --com1 "$dir/a" \
    "set timer on, send DATA.BIN" </dev/null >/dev/null 2>&1)
  wait "$recv_pid"
  stop_relay
  for side in send recv; do
    echo "## $side: perf, self time by symbol"
    perf report -i "$dir/$side.perf" --stdio --no-children --sort dso,symbol 2>/dev/null |
      grep -E '^ +[0-9.]+%' | awk '{ printf "  %7s  %-22s %s\n", $1, $2, $4 }' | head -12
  done
fi
