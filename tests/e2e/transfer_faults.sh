#!/usr/bin/env bash
# Transfers between two copies of the built program over a line that flips
# bits, drops and duplicates bytes and stalls, made by line_relay with seeded
# faults. Each transfer must end either "Completed" with an identical file or
# "Failed" with no file left (SET INCOMPLETE DISCARD); a transfer that hangs,
# crashes or stores a damaged file fails the test.
#
#   transfer_faults.sh VARLIN [COUNT] [SEED]
#
# COUNT transfers (default 60, or $FAULT_COUNT), faults seeded from SEED
# (default 1, or $FAULT_SEED), $FAULT_JOBS at a time (default 4): the
# programs mostly wait on the line, so more run at once than there are cores.
# A bench run for figures: FAULT_COUNT=400 FAULT_JOBS=8 transfer_faults.sh ...
# To look into one transfer: FAULT_ONLY=N (with the COUNT and SEED it ran
# with) runs just that one and keeps its files and the trace of the line.
#
# Both sides ask for the three-character check, and must keep it to the end:
# a transfer whose empty ACKs carry a one-character check (as once happened
# after a repeated Send-Init) fails too, since a 6-bit sum lets two bit flips
# that cancel out through.
set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
COUNT=${2:-${FAULT_COUNT:-60}}
SEED=${3:-${FAULT_SEED:-1}}
JOBS=${FAULT_JOBS:-4}
RELAY=$(dirname "$VARLIN")/line_relay
# Longer than any transfer at these rates takes (a few time-outs of 2 s
# each); a transfer still running then is a hang.
LIMIT=${FAULT_LIMIT:-90}

[ -x "$RELAY" ] || { echo "FAIL: no line_relay beside $VARLIN"; exit 1; }
WORK=$(mktemp -d /tmp/varlin-faults-XXXXXX)
ONLY=${FAULT_ONLY:-}
if [ -n "$ONLY" ]; then
  echo "keeping $WORK"
else
  trap 'rm -rf "$WORK"' EXIT
fi

source "$(dirname "$0")/../tools/fault_cases.sh"
# FAULT_SETUP adds commands to both sides (a run with stop-and-wait and
# normal packets: FAULT_SETUP="set transfer window 1, set transfer
# long-packets 0"), FAULT_SENDER_SETUP and FAULT_RECEIVER_SETUP to one.
SETUP="set timer on, set send timeout 2, set block-check-type 3, set incomplete discard${FAULT_SETUP:+, $FAULT_SETUP}"
SENDER_SETUP="$SETUP${FAULT_SENDER_SETUP:+, $FAULT_SENDER_SETUP}"
RECEIVER_SETUP="$SETUP${FAULT_RECEIVER_SETUP:+, $FAULT_RECEIVER_SETUP}"


result_word() {  # OUTPUT-FILE: the last result word the program printed
  tr -d '\r' < "$1" | grep -xE 'Completed|Interrupted|Failed' | tail -1
}

status_of() {  # RESULT-WORD: the exit status a program with that one transfer gives
  if [ "$1" = Completed ]; then echo 0; else echo 1; fi
}

# One transfer; its verdict goes to $WORK/result.N as one line:
# N VERDICT RATE SENDER RECEIVER SIZE FRAMES REPEATS NAKS FLIPS DROPS DUPS STALLS WEAK SECONDS
run_one() {
  local n=$1 dir=$WORK/t$1 started=$SECONDS
  local seed=$((SEED * 100003 + n))
  local rate=${RATES[n % ${#RATES[@]}]} faults=${DIRECTIONS[n % ${#DIRECTIONS[@]}]}
  local stall_ms=${STALL_MS[(n / 2) % ${#STALL_MS[@]}]}
  local size=$((2048 + (seed * 7919) % 18433)) kind=$((n % 3))
  local each
  each=$(awk -v r="$rate" 'BEGIN { printf "%.6f", r / 3 }')
  mkdir -p "$dir/send" "$dir/recv"
  make_file "$dir/send/DATA.BIN" "$size" "$seed" "$kind"

  local relay_args=(--seed "$seed" --flip "$each" --drop "$each" --dup "$each" --stall "$STALL_RATE"
                    --stall-ms "$stall_ms" --faults "$faults" --frames 1 --max-seconds $((LIMIT + 30))
                    --stats "$dir/stats" --trace "$dir/line")
  echo "line_relay ${relay_args[*]} A B" > "$dir/how"
  "$RELAY" "${relay_args[@]}" "$dir/a" "$dir/b" > /dev/null 2> "$dir/relay.err" &
  local relay=$! i
  for ((i = 0; i < 100; i++)); do [ -e "$dir/b" ] && break; sleep 0.02; done

  (cd "$dir/recv" && exec timeout -k 5 "$LIMIT" "$VARLIN" --com1 "$dir/b" "$RECEIVER_SETUP, receive" \
    </dev/null > "$dir/recv.out" 2>&1) &
  local receiver=$!
  sleep 0.2
  (cd "$dir/send" && exec timeout -k 5 "$LIMIT" "$VARLIN" --com1 "$dir/a" "$SENDER_SETUP, send DATA.BIN" \
    </dev/null > "$dir/send.out" 2>&1)
  local send_status=$?
  wait "$receiver"
  local recv_status=$?
  kill "$relay" 2>/dev/null
  wait "$relay"

  # Empty ACKs with a one-character check: the transfer fell back to type 1.
  local weak=0
  LC_ALL=C grep -aq $'\x01#.Y' "$dir/line.ba.in" && weak=1
  local sent got verdict=ok
  sent=$(result_word "$dir/send.out")
  got=$(result_word "$dir/recv.out")
  local stored
  stored=$(ls -A "$dir/recv")
  if [ "$send_status" -eq 124 ] || [ "$send_status" -eq 137 ] ||
     [ "$recv_status" -eq 124 ] || [ "$recv_status" -eq 137 ]; then
    verdict=HANG
  elif [ "$send_status" -gt 1 ] || [ "$recv_status" -gt 1 ]; then
    verdict=CRASH
  elif [ "$send_status" -ne "$(status_of "$sent")" ] || [ "$recv_status" -ne "$(status_of "$got")" ]; then
    verdict=WRONG-STATUS  # a script would take the transfer for what it was not
  elif [ "$got" = Completed ]; then
    if [ "$stored" != DATA.BIN ] || ! cmp -s "$dir/send/DATA.BIN" "$dir/recv/DATA.BIN"; then
      verdict=DAMAGED
    elif [ "$weak" = 1 ]; then
      verdict=FELL-BACK
    else
      verdict=completed
    fi
  elif [ "$got" = Failed ]; then
    if [ -n "$stored" ]; then
      if cmp -s "$dir/send/DATA.BIN" "$dir/recv/DATA.BIN" 2>/dev/null; then verdict=LEFT-FILE; else verdict=DAMAGED; fi
    elif [ "$sent" = Completed ]; then
      verdict=DISAGREE  # the sender had the break acknowledged
    elif [ "$weak" = 1 ]; then
      verdict=FELL-BACK
    else
      verdict=failed
    fi
  else
    verdict=NO-RESULT
  fi

  local frames repeats naks
  frames=$(sed -n 's/^a>b frames=\([0-9]*\).*/\1/p' "$dir/stats")
  repeats=$(sed -n 's/^a>b frames=[0-9]* repeats=\([0-9]*\).*/\1/p' "$dir/stats")
  naks=$(sed -n 's/^b>a frames.* N=\([0-9]*\).*/\1/p' "$dir/stats")
  local faultsum
  faultsum=$(awk -F'[ =]' '/^[ab]>[ab] in=/ { f += $7; d += $9; u += $11; s += $13 }
                           END { print f + 0, d + 0, u + 0, s + 0 }' "$dir/stats")
  echo "$n $verdict $rate ${sent:-none} ${got:-none} $size ${frames:-0} ${repeats:-0} ${naks:-0} $faultsum $weak $((SECONDS - started))" \
    > "$WORK/result.$n"
  if [ -z "$ONLY" ] && { [ "$verdict" = completed ] || [ "$verdict" = failed ]; }; then rm -rf "$dir"; fi
}

running=0
for ((n = 0; n < COUNT; n++)); do
  [ -n "$ONLY" ] && [ "$n" != "$ONLY" ] && continue
  run_one "$n" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

bad=0
for ((n = 0; n < COUNT; n++)); do
  [ -n "$ONLY" ] && [ "$n" != "$ONLY" ] && continue
  read -r _ verdict rate sent got size _ < "$WORK/result.$n" 2>/dev/null || verdict=LOST
  case "$verdict" in
    completed | failed) ;;
    *)
      bad=$((bad + 1))
      echo "FAIL: transfer $n ($verdict): $size bytes, fault rate $rate, sender '$sent', receiver '$got'"
      dir=$WORK/t$n
      [ -f "$dir/how" ] && sed 's/^/  | /' "$dir/how"
      for f in stats send.out recv.out; do
        [ -f "$dir/$f" ] && { echo "  $f:"; tr -d '\r' < "$dir/$f" | sed 's/^/  | /'; }
      done
      ;;
  esac
done

# The figures, in all and per fault rate.
cat "$WORK"/result.* 2>/dev/null | awk -v seed="$SEED" -v rates="${RATES[*]}" '
  { tried++; v[$2]++; frames += $7; repeats += $8; naks += $9; weak += $14
    flips += $10; drops += $11; dups += $12; stalls += $13
    rt[$3]++; if ($2 == "completed") rc[$3]++; if ($2 == "failed") rf[$3]++
    if ($15 > longest) { longest = $15; longestAt = $1 } }
  END {
    printf "fault test (seed %s): %d transfers tried, %d completed, %d failed, %d other\n",
      seed, tried, v["completed"], v["failed"], tried - v["completed"] - v["failed"]
    printf "  hangs %d, crashes %d, damaged %d, failed with a file left %d, fell back to the one-character check %d\n",
      v["HANG"], v["CRASH"], v["DAMAGED"], v["LEFT-FILE"], weak
    printf "  faults injected: %d bit flips, %d drops, %d duplicates, %d stalls\n", flips, drops, dups, stalls
    printf "  frames sent by the senders: %d, repeated: %d; NAKs from the receivers: %d\n", frames, repeats, naks
    printf "  longest transfer: %d s (transfer %d)\n", longest, longestAt
    n = split(rates, order, " ")
    for (i = 1; i <= n; i++) { r = order[i]
      if (rt[r]) printf "  fault rate %s per byte: %d tried, %d completed, %d failed\n", r, rt[r], rc[r], rf[r] }
  }'

if [ "$bad" -eq 0 ]; then
  echo "1 passed, 0 failed"
  exit 0
fi
echo "0 passed, 1 failed ($bad transfers)"
exit 1
