#!/usr/bin/env bash
# GET from a server, and batches sent to a server, between two copies of the
# built program over a line that flips bits, drops and duplicates bytes and
# stalls (line_relay with seeded faults, at the rates the transfer fault
# test uses). Each transfer must end "Completed" with identical files or
# "Failed" with no damaged or partial file left (SET INCOMPLETE DISCARD); a
# transfer that hangs or crashes fails the test. The client ends each run
# with FINISH; a server that did not hear it is ended with SIGTERM, which
# must end it at once.
#
#   server_faults.sh VARLIN [COUNT] [SEED]
#
# COUNT runs (default 48, or $FAULT_COUNT), seeded from SEED (default 1, or
# $FAULT_SEED), $FAULT_JOBS at a time (default 6). FAULT_ONLY=N runs just
# that one and keeps its files and the trace of the line.
set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
COUNT=${2:-${FAULT_COUNT:-48}}
SEED=${3:-${FAULT_SEED:-1}}
JOBS=${FAULT_JOBS:-6}
RELAY=$(dirname "$VARLIN")/line_relay
LIMIT=${FAULT_LIMIT:-90}

[ -x "$RELAY" ] || { echo "FAIL: no line_relay beside $VARLIN"; exit 1; }
WORK=$(mktemp -d /tmp/varlin-server-faults-XXXXXX)
ONLY=${FAULT_ONLY:-}
if [ -n "$ONLY" ]; then
  echo "keeping $WORK"
else
  trap 'rm -rf "$WORK"' EXIT
fi

source "$(dirname "$0")/../tools/fault_cases.sh"
SETUP="set timer on, set send timeout 2, set block-check-type 3, set incomplete discard"
# FAULT_SERVER_SETUP and FAULT_CLIENT_SETUP add commands to one side.
SERVER_SETUP="$SETUP${FAULT_SERVER_SETUP:+, $FAULT_SERVER_SETUP}"
CLIENT_SETUP="$SETUP${FAULT_CLIENT_SETUP:+, $FAULT_CLIENT_SETUP}"


result_word() {  # OUTPUT-FILE: the result word of the transfer
  tr -d '\r' < "$1" | grep -xE 'Completed|Interrupted|Failed' | tail -1
}

# Every file at the receiving end is one of the sources, byte for byte:
# "all" when every source arrived, "some" when fewer did, "bad" when one
# is damaged, partial or unknown.
compare() {  # FROM-DIR TO-DIR
  local f count=0 sources=0
  for f in "$1"/*.BIN; do sources=$((sources + 1)); done
  for f in "$2"/*; do
    [ -e "$f" ] || continue
    case "$(basename "$f")" in *.BIN) ;; *) continue ;; esac
    cmp -s "$f" "$1/$(basename "$f")" || { echo bad; return; }
    count=$((count + 1))
  done
  if [ "$count" -eq "$sources" ]; then echo all; else echo some; fi
}

# One run; its verdict goes to $WORK/result.N as one line:
# N VERDICT KIND RATE CLIENT-RESULT FINISHED FRAMES NAKS FLIPS DROPS DUPS STALLS STORED
run_one() {
  local n=$1 dir=$WORK/t$1
  local seed=$((SEED * 100003 + n))
  local rate=${RATES[n % ${#RATES[@]}]} faults=${DIRECTIONS[n % ${#DIRECTIONS[@]}]}
  local stall_ms=${STALL_MS[(n / 2) % ${#STALL_MS[@]}]}
  local kind=$((n % 2))  # 0: GET from the server, 1: a batch sent to it
  local each
  each=$(awk -v r="$rate" 'BEGIN { printf "%.6f", r / 3 }')
  mkdir -p "$dir/srv" "$dir/cli"
  local from=$dir/srv to=$dir/cli command="get *.bin"
  if [ "$kind" = 1 ]; then from=$dir/cli; to=$dir/srv; command="send *.bin"; fi
  make_file "$from/ONE.BIN" $((1024 + (seed * 7919) % 7000)) "$seed" $((n % 3))
  make_file "$from/TWO.BIN" $((1024 + (seed * 104729) % 7000)) $((seed + 1)) $(((n + 1) % 3))

  local relay_args=(--seed "$seed" --flip "$each" --drop "$each" --dup "$each" --stall "$STALL_RATE"
                    --stall-ms "$stall_ms" --faults "$faults" --frames 1 --max-seconds $((LIMIT + 30))
                    --stats "$dir/stats" --trace "$dir/line")
  echo "line_relay ${relay_args[*]} A B; client: $command" > "$dir/how"
  "$RELAY" "${relay_args[@]}" "$dir/a" "$dir/b" > /dev/null 2> "$dir/relay.err" &
  local relay=$! i
  for ((i = 0; i < 100; i++)); do [ -e "$dir/b" ] && break; sleep 0.02; done

  (cd "$dir/srv" && exec timeout -k 5 $((LIMIT + 20)) "$VARLIN" --com1 "$dir/a" "$SERVER_SETUP, server" \
    </dev/null > "$dir/srv.out" 2>&1) &
  local server=$!
  sleep 0.2
  (cd "$dir/cli" && exec timeout -k 5 "$LIMIT" "$VARLIN" --com1 "$dir/b" "$CLIENT_SETUP, $command, finish" \
    </dev/null > "$dir/cli.out" 2>&1)
  local client_status=$?
  # A server that heard FINISH has ended by itself; any other gets SIGTERM.
  local finished=1
  for ((i = 0; i < 20; i++)); do kill -0 "$server" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$server" 2>/dev/null; then
    finished=0
    kill -TERM "$server"
  fi
  wait "$server"
  local server_status=$?
  kill "$relay" 2>/dev/null
  wait "$relay"

  local got verdict stored
  got=$(result_word "$dir/cli.out")
  stored=$(compare "$from" "$to")
  if [ "$client_status" -eq 124 ] || [ "$client_status" -eq 137 ] || [ "$server_status" -eq 124 ] ||
     [ "$server_status" -eq 137 ]; then
    verdict=HANG
  elif [ "$client_status" -gt 1 ] || { [ "$server_status" -gt 1 ] && [ "$server_status" -ne 143 ]; } ||
       { [ "$finished" = 0 ] && [ "$server_status" -ne 143 ]; }; then
    verdict=CRASH
  elif [ "$got" = Failed ] && [ "$client_status" -ne 1 ]; then
    verdict=WRONG-STATUS  # a script would take the failed transfer for done
  elif [ "$stored" = bad ]; then
    verdict=DAMAGED
  elif [ "$got" = Completed ]; then
    if [ "$stored" = all ]; then verdict=completed; else verdict=MISSING; fi
  elif [ "$got" = Failed ]; then
    verdict=failed
  else
    verdict=NO-RESULT
  fi

  local frames naks faultsum
  frames=$(awk -F'[ =]' '/frames=/ { f += $3 } END { print f + 0 }' "$dir/stats")
  naks=$(sed -n 's/.* N=\([0-9]*\).*/\1/p' "$dir/stats" | awk '{ s += $1 } END { print s + 0 }')
  faultsum=$(awk -F'[ =]' '/^[ab]>[ab] in=/ { f += $7; d += $9; u += $11; s += $13 }
                           END { print f + 0, d + 0, u + 0, s + 0 }' "$dir/stats")
  echo "$n $verdict $kind $rate ${got:-none} $finished ${frames:-0} ${naks:-0} $faultsum $stored" > "$WORK/result.$n"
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
  read -r _ verdict kind rate got _ < "$WORK/result.$n" 2>/dev/null || verdict=LOST
  case "$verdict" in
    completed | failed) ;;
    *)
      bad=$((bad + 1))
      echo "FAIL: run $n ($verdict): kind $kind, fault rate $rate, client '$got'"
      dir=$WORK/t$n
      [ -f "$dir/how" ] && sed 's/^/  | /' "$dir/how"
      for f in stats cli.out srv.out; do
        [ -f "$dir/$f" ] && { echo "  $f:"; tr -d '\r' < "$dir/$f" | sed 's/^/  | /'; }
      done
      ;;
  esac
done

cat "$WORK"/result.* 2>/dev/null | awk -v seed="$SEED" -v rates="${RATES[*]}" '
  { tried++; v[$2]++; finished += $6; frames += $7; naks += $8
    flips += $9; drops += $10; dups += $11; stalls += $12
    if ($2 == "failed" && $13 == "all") late++
    k = ($3 == 0) ? "get" : "send"; kt[k]++; if ($2 == "completed") kc[k]++
    rt[$4]++; if ($2 == "completed") rc[$4]++; if ($2 == "failed") rf[$4]++ }
  END {
    printf "server fault test (seed %s): %d runs, %d completed, %d failed, %d other\n",
      seed, tried, v["completed"], v["failed"], tried - v["completed"] - v["failed"]
    printf "  GET: %d tried, %d completed; sent to the server: %d tried, %d completed\n",
      kt["get"], kc["get"], kt["send"], kc["send"]
    printf "  hangs %d, crashes %d, damaged %d; servers that heard FINISH %d\n",
      v["HANG"], v["CRASH"], v["DAMAGED"], finished
    printf "  failed after every file had arrived whole (the end of the batch lost): %d\n", late
    printf "  faults injected: %d bit flips, %d drops, %d duplicates, %d stalls; frames %d, NAKs %d\n",
      flips, drops, dups, stalls, frames, naks
    n = split(rates, order, " ")
    for (i = 1; i <= n; i++) { r = order[i]
      if (rt[r]) printf "  fault rate %s per byte: %d tried, %d completed, %d failed\n", r, rt[r], rc[r], rf[r] }
  }'

if [ "$bad" -eq 0 ]; then
  echo "1 passed, 0 failed"
  exit 0
fi
echo "0 passed, 1 failed ($bad runs)"
exit 1
