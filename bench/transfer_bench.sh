#!/usr/bin/env bash
# Transfer speed of the built program against itself over a pty pair made by
# line_relay, beside sz/rz (lrzsz) on the same line: throughput, CPU per MB
# on each side, and wire efficiency (file bytes per byte on the line), over
# an unlimited line, one limited to 115200 bit/s, and one of 9600 bit/s with
# 20 ms of latency each way. The varlin settings: basic (stop-and-wait,
# normal packets, the one-character check: what a peer that knows only the
# nine Send-Init fields gets), pl94 (basic with receive packet-length 94),
# default (no SET commands: a window of 31, long packets of 9024 and the
# three-character check on both sides), and ext (the same three typed on
# both sides, as they had to be before they were the defaults). At the end,
# ext against sz/rz.
#
#   bench/transfer_bench.sh [BUILD_DIR]     (default: build-bench)
#
# Then the system calls per packet of each side of ext and of sz/rz on the
# unlimited line, and a table of BENCH_STARTS (default 40) transfers whose
# two ends start in the same moment, which must never wait for a time-out.
#
# BENCH_BIG (default 8 MiB) is the file size on the unlimited line,
# BENCH_SLOW (default 256 KiB) on the 115200 bit/s one, BENCH_SLOWEST
# (default 32 KiB) on the 9600 bit/s one; BENCH_SETTINGS (default
# "basic pl94 default ext") the varlin settings run, BENCH_LINES (default
# "unlimited 115200 9600+20ms"; empty for none) the lines, BENCH_KINDS (default
# "text random repetitive") the files; BENCH_LRZSZ=0 skips sz/rz on the lines,
# BENCH_SYSCALLS=0 the system calls, BENCH_PROFILE=0 the profile. Needs line_relay beside varlin, lrzsz, /usr/bin/time, strace,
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
BASIC="set block-check-type 1, set transfer window 1, set transfer long-packets 0"
PROFILE=${BENCH_PROFILE:-1}
SETTINGS=${BENCH_SETTINGS:-basic pl94 default ext}
STARTS=${BENCH_STARTS:-40}
LINES=${BENCH_LINES-unlimited 115200 9600+20ms}
KINDS=${BENCH_KINDS:-text random repetitive}
LRZSZ=${BENCH_LRZSZ:-1}
SYSCALLS=${BENCH_SYSCALLS:-1}
for tool in "$VARLIN" "$RELAY" /usr/bin/time sz rz perl strace; do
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

# Characters per file byte in the data fields under the default prefixing
# (control characters, DEL, their 8-bit twins and the prefixes themselves
# take a prefix), runs of equal bytes not counted: what a line whose
# framing cost nothing would carry. Shown for text and random files only.
prefixing_per_byte() {
  perl -e 'local $/; open my $f, "<", $ARGV[0] or die; binmode $f; my $d = <$f>;
    my $n = () = $d =~ /[\x00-\x1f\x7f\x80-\x9f\xff#~\xa3\xfe]/g;
    printf "%.5f\n", 1 + $n / length $d' "$1"
}
declare -A PREFIXING
for kind in text random; do
  for prefix in slow slowest; do PREFIXING[$prefix-$kind]=$(prefixing_per_byte "$WORK/files/$prefix-$kind"); done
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
    if [ "$setting" = basic ] || [ "$setting" = pl94 ]; then
      recv_set="$recv_set, $BASIC"
      send_set="$send_set, $BASIC"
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
  local prefixing=${PREFIXING[$file]:-0}
  awk -v p="$program" -v l="$line" -v f="${file#*-}" -v set="$setting" -v size="$size" -v wall="$s_wall" \
      -v prefixing="$prefixing" \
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
    # What the prefixing alone allows: the forward direction to itself.
    ofprefix = (l != "unlimited" && prefixing > 0 && protocol == "varlin") ? sprintf("%.1f%%", 100 * rate * prefixing / (bps / 10)) : "-"
    printf "%-9s %-10s %-7s %-7s %9d %8.2f %10.0f %8.3f %8.3f %10d %9d %6.3f %9s %7s %9s %s %s\n",
      l, f, p, set, size, wall, rate, (su + ss) / mb, (ru + rs) / mb, ab, ba, size / line, allowed, pct, ans, ok, ofprefix
  }'
}

header() {
  printf "%-9s %-10s %-7s %-7s %9s %8s %10s %8s %8s %10s %9s %6s %9s %7s %9s %s %s\n" \
    line file program setting bytes seconds bytes/s "snd s/MB" "rcv s/MB" "line a>b" "line b>a" \
    "eff" "allowed" "of it" "answer us" check "of prefixing"
}

echo "# $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, $(uname -r)"
echo "# unlimited line: ${BIG}-byte files; 115200 bit/s line: ${SLOW}-byte files;"
echo "# 9600 bit/s line with ${LATENCY_MS} ms latency each way: ${SLOWEST}-byte files"
echo "# eff = file bytes per line byte (both directions); allowed = what the packets allow at the line's bytes/s;"
echo "# answer us = mean time from a packet's delivery to the first byte of the answer, sender/receiver"
header
for line in $LINES; do
  case $line in
    unlimited) prefix=big ;;
    115200) prefix=slow ;;
    *) prefix=slowest ;;
  esac
  for kind in $KINDS; do
    for setting in $SETTINGS; do run varlin "$line" "$prefix-$kind" "$setting"; done
    [ "$LRZSZ" = 1 ] && run lrzsz "$line" "$prefix-$kind" -
  done
done | tee "$WORK/rows"

echo
echo "# ext against sz/rz: throughput, and CPU per MiB on each side (ext / sz/rz);"
echo "# on the rate-limited lines also the share of what the line and the prefixing allow"
awk '$4 == "ext" { k = $1 " " $2; ext[k] = $7; es[k] = $8; er[k] = $9; line[k] = $14; pre[k] = $17; order[++n] = k }
     $3 == "lrzsz" { k = $1 " " $2; sz[k] = $7; ss[k] = $8; sr[k] = $9 }
     END { for (i = 1; i <= n; i++) { k = order[i]; if (sz[k] <= 0) continue
             printf "%-20s ext %6.1f%% of sz/rz   sender CPU %5.2fx   receiver CPU %5.2fx", k, 100 * ext[k] / sz[k],
               (ss[k] > 0 ? es[k] / ss[k] : 0), (sr[k] > 0 ? er[k] / sr[k] : 0)
             if (line[k] != "-") printf "   %s of the line, %s of the prefixing", line[k], pre[k]
             printf "\n" } }' "$WORK/rows"

# ---- System calls per packet (unlimited line) --------------------------------
# strace -c -f on each side of one transfer of the unlimited line's random
# file: every call, divided by the Data packets (ext) or the sender's
# frames (sz/rz, whose data subpackets have no frame of their own: its
# figure is per 1,024 bytes of file).
syscalls_run() {  # PROGRAM: prints "PROGRAM send-calls recv-calls packets"
  local program=$1 dir=$WORK/sys
  rm -rf "$dir"
  mkdir -p "$dir/send" "$dir/recv"
  cp "$WORK/files/big-random" "$dir/send/DATA.BIN"
  local opts=()
  [ "$program" = varlin ] && opts+=(--frames 1)
  start_relay "$dir" "${opts[@]}"
  if [ "$program" = varlin ]; then
    local ext="set block-check-type 3, set transfer window 31, set transfer long-packets 9024"
    (cd "$dir/recv" && exec strace -c -f -o "$dir/recv.strace" "$VARLIN" --com1 "$dir/b" "$ext, receive" \
      </dev/null >/dev/null 2>&1) &
    local recv_pid=$!
    sleep 0.3
    (cd "$dir/send" && exec strace -c -f -o "$dir/send.strace" "$VARLIN" --com1 "$dir/a" "$ext, send DATA.BIN" \
      </dev/null >/dev/null 2>&1)
  else
    (cd "$dir/recv" && exec strace -c -f -o "$dir/recv.strace" rz -b -y -q <"$dir/b" >"$dir/b" 2>/dev/null) &
    local recv_pid=$!
    sleep 0.3
    (cd "$dir/send" && exec strace -c -f -o "$dir/send.strace" sz -b -q DATA.BIN <"$dir/a" >"$dir/a" 2>/dev/null)
  fi
  wait "$recv_pid"
  stop_relay
  local packets
  if [ "$program" = varlin ]; then
    packets=$(sed -n 's/^a>b frames=.* D=\([0-9]*\).*/\1/p' "$dir/stats")
  else
    packets=$(( $(stat -c %s "$WORK/files/big-random") / 1024 ))
  fi
  local calls_s calls_r
  calls_s=$(awk '$NF == "total" { print $4 }' "$dir/send.strace")
  calls_r=$(awk '$NF == "total" { print $4 }' "$dir/recv.strace")
  cmp -s "$WORK/files/big-random" "$dir/recv/DATA.BIN" || echo "# $program: the file received differs"
  awk -v p="$program" -v s="$calls_s" -v r="$calls_r" -v n="$packets" 'BEGIN {
    printf "%-7s %8d packets   sender %6.2f calls a packet   receiver %6.2f calls a packet\n", p, n, s / n, r / n }'
  for side in send recv; do
    printf "  %s:" "$side"
    awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" { print $4, $NF }' "$dir/$side.strace" |
      sort -k1,1nr | head -5 |
      awk '{ printf " %s %s", $2, $1 } END { printf "\n" }'
  done
}
if [ "$SYSCALLS" = 1 ]; then
  echo
  echo "# system calls per packet, unlimited line, ${BIG}-byte random file (strace -c -f)"
  syscalls_run varlin
  syscalls_run lrzsz
fi

# ---- Starting both ends together ---------------------------------------------
# Both ends start in the same moment, default settings, a 16 KiB text
# file on the unlimited line: a Send-Init thrown away by the receiver's
# open must not leave the transfer waiting for the sender's time-out.
echo
echo "# $STARTS transfers with both ends started together (no stagger), default settings, 16 KiB text"
head -c 16384 "$WORK/files/slow-text" > "$WORK/files/start-text"
for ((i = 1; i <= STARTS; i++)); do
  dir=$WORK/start
  rm -rf "$dir"
  mkdir -p "$dir/send" "$dir/recv"
  cp "$WORK/files/start-text" "$dir/send/DATA.BIN"
  start_relay "$dir"
  t0=$(date +%s%N)
  (cd "$dir/recv" && exec timeout 60 "$VARLIN" --com1 "$dir/b" "receive" </dev/null >/dev/null 2>&1) &
  recv_pid=$!
  (cd "$dir/send" && exec timeout 60 "$VARLIN" --com1 "$dir/a" "send DATA.BIN" </dev/null >/dev/null 2>&1) &
  send_pid=$!
  wait "$recv_pid" "$send_pid"
  t1=$(date +%s%N)
  stop_relay
  ok=ok
  cmp -s "$WORK/files/start-text" "$dir/recv/DATA.BIN" || ok=DIFFERS
  echo "$(( (t1 - t0) / 1000000 )) $ok"
done > "$WORK/starts"
sort -n "$WORK/starts" | awk '{ ms[NR] = $1; if ($2 != "ok") bad++; if ($1 >= 4000) slow++ }
  END { printf "runs %d   median %d ms   slowest %d ms   fastest %d ms   waited for a time-out (>= 4 s) %d   files differing %d\n",
          NR, ms[int((NR + 1) / 2)], ms[NR], ms[1], slow, bad }'

[ "$PROFILE" = 1 ] || exit 0

# ---- Where the time goes (unlimited line) ------------------------------------
echo
echo "# profile: 1 MiB random file, unlimited line, the basic values, receive packet-length 94"
dir=$WORK/prof
mkdir -p "$dir/send" "$dir/recv"
head -c 1048576 /dev/urandom > "$dir/send/DATA.BIN"
start_relay "$dir"
(cd "$dir/recv" && exec strace -c -f -o "$dir/recv.strace" "$VARLIN" --com1 "$dir/b" \
  "set timer on, $BASIC, set receive packet-length 94, receive" </dev/null >/dev/null 2>&1) &
recv_pid=$!
sleep 0.3
(cd "$dir/send" && exec strace -c -f -o "$dir/send.strace" "$VARLIN" --com1 "$dir/a" \
  "set timer on, $BASIC, send DATA.BIN" </dev/null >/dev/null 2>&1)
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
    "set timer on, $BASIC, set receive packet-length 94, receive" </dev/null >/dev/null 2>&1) &
  recv_pid=$!
  sleep 0.3
  (cd "$dir/send" && exec perf record -q -g -o "$dir/send.perf" "$VARLIN" --com1 "$dir/a" \
    "set timer on, $BASIC, send DATA.BIN" </dev/null >/dev/null 2>&1)
  wait "$recv_pid"
  stop_relay
  for side in send recv; do
    echo "## $side: perf, self time by symbol"
    perf report -i "$dir/$side.perf" --stdio --no-children --sort dso,symbol 2>/dev/null |
      grep -E '^ +[0-9.]+%' | awk '{ printf "  %7s  %-22s %s\n", $1, $2, $4 }' | head -12
  done
fi
