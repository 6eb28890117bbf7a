#!/usr/bin/env bash
# A soak of file transfers between two copies of the built program over a
# line that flips bits, drops and duplicates bytes and stalls (line_relay
# with seeded faults, 0.1 % to 1 % per byte, the fault tests' cases), in five
# ways taken in turn: stop-and-wait, long packets, a window, a window with
# long packets, and GET from a server. Run by hand; it is not part of CI.
#
#   transfer_soak.sh VARLIN [COUNT] [SEED]
#
# COUNT transfers (default 10000), faults seeded from SEED (default 1),
# SOAK_JOBS at a time (default 4), each bounded by SOAK_LIMIT seconds
# (default 90: a transfer still running then has hung). SOAK_MINUTES, when
# set, stops starting transfers after that many minutes; the report says
# how many ran. SOAK_ONLY=N runs just transfer N (with the COUNT and SEED it
# ran with) and keeps its files and the trace of the line. SOAK_RESULTS=FILE
# keeps the line of every transfer (N VERDICT MODE RATE OLDER SENDER
# RECEIVER SIZE SECONDS) for figures of one's own.
#
# Both sides run SET INCOMPLETE DISCARD and SET WARNING OFF, and every other
# transfer finds an older DATA.BIN at the receiving end. A transfer must end
# one of two ways: "Completed" with the file identical and nothing else
# there, or "Failed" with the receiving end exactly as it was before (the
# older file untouched, or no file at all) and no hidden file being
# received left behind. Anything else is counted against the program:
#
#   damaged     Completed with a different file, or the older file changed
#   hung        a side still running at the bound
#   files left  Failed, with a file under its name where none was
#   temp left   a hidden file being received left after the end
#   other       a side crashed or gave no result, its exit status says
#               other than its result word (0 for Completed, else 1; a GET
#               client's FINISH may fail after a completed GET), or the
#               sender saw the batch end acknowledged while the receiver
#               failed
set -u
VARLIN=$(readlink -f "${1:?path to the varlin binary}")
COUNT=${2:-10000}
SEED=${3:-1}
JOBS=${SOAK_JOBS:-4}
LIMIT=${SOAK_LIMIT:-90}
MINUTES=${SOAK_MINUTES:-}
ONLY=${SOAK_ONLY:-}
RELAY=$(dirname "$VARLIN")/line_relay
HERE=$(cd "$(dirname "$0")" && pwd)

[ -x "$RELAY" ] || { echo "no line_relay beside $VARLIN"; exit 1; }
WORK=$(mktemp -d /tmp/varlin-soak-XXXXXX)
if [ -n "$ONLY" ]; then
  echo "keeping $WORK"
else
  trap 'rm -rf "$WORK"' EXIT
fi

source "$HERE/../tools/fault_cases.sh"
COMMON="set timer on, set send timeout 2, set block-check-type 3, set incomplete discard, set warning off"
MODES=("stop-and-wait" "long packets" "window" "window + long packets" "GET from a server")
# Each way said in full: the program starts with a window and long packets.
MODE_SETUP=(", set transfer window 1, set transfer long-packets 0"
            ", set transfer window 1, set transfer long-packets 9024"
            ", set transfer window 31, set transfer long-packets 0"
            ", set transfer window 31, set transfer long-packets 9024"
            ", set transfer window 1, set transfer long-packets 0")

result_word() {  # OUTPUT-FILE: the last result word the program printed
  tr -d '\r' < "$1" | grep -xE 'Completed|Interrupted|Failed' | tail -1
}

status_of() {  # RESULT-WORD: the exit status a program with that one transfer gives
  if [ "$1" = Completed ]; then echo 0; else echo 1; fi
}

# What the receiving end holds, hidden entries included, one name a line.
entries() { ls -A "$1"; }

# One transfer; its verdict goes to $WORK/result.N as one line:
# N VERDICT MODE RATE OLDER SENDER RECEIVER SIZE SECONDS
run_one() {
  local n=$1 dir=$WORK/t$1 started=$SECONDS
  local seed=$((SEED * 100003 + n))
  local mode=$((n % 5)) older=$(((n / 5) % 2))
  local rate=${RATES[(n / 10) % ${#RATES[@]}]}
  local faults=${DIRECTIONS[(n / 40) % ${#DIRECTIONS[@]}]}
  local stall_ms=${STALL_MS[(n / 200) % ${#STALL_MS[@]}]}
  local size=$((2048 + (seed * 7919) % 18433)) kind=$((n % 3))
  local each
  each=$(awk -v r="$rate" 'BEGIN { printf "%.6f", r / 3 }')
  mkdir -p "$dir/send" "$dir/recv"
  make_file "$dir/send/DATA.BIN" "$size" "$seed" "$kind"
  if [ "$older" = 1 ]; then
    make_file "$dir/recv/DATA.BIN" $((100 + seed % 5000)) $((seed + 7)) 1
    cp "$dir/recv/DATA.BIN" "$dir/older"
  fi
  local before
  before=$(entries "$dir/recv")

  local relay_args=(--seed "$seed" --flip "$each" --drop "$each" --dup "$each" --stall "$STALL_RATE"
                    --stall-ms "$stall_ms" --faults "$faults" --max-seconds $((LIMIT + 30)))
  [ -n "$ONLY" ] && relay_args+=(--trace "$dir/line")
  echo "mode ${MODES[mode]}; older file $older; line_relay ${relay_args[*]} A B" > "$dir/how"
  "$RELAY" "${relay_args[@]}" "$dir/a" "$dir/b" > /dev/null 2> "$dir/relay.err" &
  local relay=$! i
  for ((i = 0; i < 100; i++)); do [ -e "$dir/b" ] && break; sleep 0.02; done

  local setup="$COMMON${MODE_SETUP[mode]}" send_status recv_status sent got
  if [ "$mode" = 4 ]; then
    # The server sends; the client GETs into the receiving end, then says
    # FINISH. A server that did not hear it gets SIGTERM, which must end it.
    (cd "$dir/send" && exec timeout -k 5 $((LIMIT + 20)) "$VARLIN" --com1 "$dir/a" "$setup, server" \
      </dev/null > "$dir/send.out" 2>&1) &
    local server=$!
    sleep 0.2
    (cd "$dir/recv" && exec timeout -k 5 "$LIMIT" "$VARLIN" --com1 "$dir/b" "$setup, get DATA.BIN, finish" \
      </dev/null > "$dir/recv.out" 2>&1)
    recv_status=$?
    for ((i = 0; i < 20; i++)); do kill -0 "$server" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$server" 2>/dev/null && kill -TERM "$server"
    wait "$server"
    send_status=$?
    # The server's own transfer may have failed (1), or it missed the
    # FINISH and was ended (143).
    { [ "$send_status" -eq 1 ] || [ "$send_status" -eq 143 ]; } && send_status=0
    sent=server
  else
    (cd "$dir/recv" && exec timeout -k 5 "$LIMIT" "$VARLIN" --com1 "$dir/b" "$setup, receive" \
      </dev/null > "$dir/recv.out" 2>&1) &
    local receiver=$!
    sleep 0.2
    (cd "$dir/send" && exec timeout -k 5 "$LIMIT" "$VARLIN" --com1 "$dir/a" "$setup, send DATA.BIN" \
      </dev/null > "$dir/send.out" 2>&1)
    send_status=$?
    wait "$receiver"
    recv_status=$?
    sent=$(result_word "$dir/send.out")
  fi
  kill "$relay" 2>/dev/null
  wait "$relay" 2>/dev/null
  got=$(result_word "$dir/recv.out")

  local after hidden verdict
  after=$(entries "$dir/recv")
  hidden=$(find "$dir/recv" -mindepth 1 -name '.*' | head -1)
  if [ "$send_status" -eq 124 ] || [ "$send_status" -eq 137 ] ||
     [ "$recv_status" -eq 124 ] || [ "$recv_status" -eq 137 ]; then
    verdict=hung
  elif [ "$send_status" -gt 1 ] || [ "$recv_status" -gt 1 ]; then
    verdict=other  # a crash
  elif { [ "$sent" != server ] && [ "$send_status" -ne "$(status_of "$sent")" ]; } ||
       { [ "$sent" != server ] && [ "$recv_status" -ne "$(status_of "$got")" ]; } ||
       { [ "$got" != Completed ] && [ "$recv_status" -ne 1 ]; }; then
    # A script would take the transfer for what it was not. (A client's
    # FINISH after a GET may fail on its own, so its 1 may follow a
    # Completed.)
    verdict=other
  elif [ -n "$hidden" ]; then
    verdict=temp-left
  elif [ "$got" = Completed ]; then
    if [ "$after" = DATA.BIN ] && cmp -s "$dir/send/DATA.BIN" "$dir/recv/DATA.BIN"; then
      verdict=completed
    elif [ "$after" = DATA.BIN ]; then
      verdict=damaged
    else
      verdict=files-left
    fi
  elif [ "$got" = Failed ]; then
    if [ "$older" = 1 ] && ! cmp -s "$dir/older" "$dir/recv/DATA.BIN"; then
      verdict=damaged
    elif [ "$after" != "$before" ]; then
      verdict=files-left
    elif [ "$sent" = Completed ]; then
      verdict=other  # the sender had the end of the batch acknowledged
    else
      verdict=failed
    fi
  else
    verdict=other
  fi
  echo "$n $verdict $mode $rate $older ${sent:-none} ${got:-none} $size $((SECONDS - started))" > "$WORK/result.$n"
  if [ -z "$ONLY" ] && { [ "$verdict" = completed ] || [ "$verdict" = failed ]; }; then rm -rf "$dir"; fi
}

begun=$SECONDS
running=0
for ((n = 0; n < COUNT; n++)); do
  [ -n "$ONLY" ] && [ "$n" != "$ONLY" ] && continue
  if [ -n "$MINUTES" ] && [ $((SECONDS - begun)) -ge $((MINUTES * 60)) ]; then break; fi
  run_one "$n" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
elapsed=$((SECONDS - begun))
[ -n "${SOAK_RESULTS:-}" ] && cat "$WORK"/result.* > "$SOAK_RESULTS" 2>/dev/null

bad=0 shown=0
for f in "$WORK"/result.*; do
  [ -e "$f" ] || continue
  read -r n verdict mode rate older sent got size _ < "$f"
  case "$verdict" in
    completed | failed) ;;
    *)
      bad=$((bad + 1))
      [ "$shown" -ge 10 ] && continue
      shown=$((shown + 1))
      echo "transfer $n ($verdict): ${MODES[mode]}, $size bytes, fault rate $rate, older file $older," \
        "sender '$sent', receiver '$got'"
      dir=$WORK/t$n
      [ -f "$dir/how" ] && sed 's/^/  | /' "$dir/how"
      [ -d "$dir/recv" ] && ls -lA "$dir/recv" | sed 's/^/  | /'
      for out in send.out recv.out; do
        [ -f "$dir/$out" ] && { echo "  $out:"; tr -d '\r' < "$dir/$out" | tail -8 | sed 's/^/  | /'; }
      done
      ;;
  esac
done

cat "$WORK"/result.* 2>/dev/null | awk -v seed="$SEED" -v asked="$COUNT" -v elapsed="$elapsed" \
  -v jobs="$JOBS" -v limit="$LIMIT" -v rates="${RATES[*]}" -v modes="$(printf '%s|' "${MODES[@]}")" '
  { tried++; v[$2]++; m[$3]++; if ($2 == "completed") mc[$3]++; if ($2 == "failed") mf[$3]++
    r[$4]++; if ($2 == "completed") rc[$4]++; if ($2 == "failed") rf[$4]++
    if ($9 > longest) { longest = $9; longestAt = $1 } }
  END {
    printf "transfer soak, seed %s: %d of %d transfers run in %d s (%d at a time, each bounded at %d s)\n",
      seed, tried, asked, elapsed, jobs, limit
    printf "  completed %d, failed cleanly %d\n", v["completed"], v["failed"]
    printf "  damaged %d, hung %d, files left %d, temp files left %d, other %d\n",
      v["damaged"], v["hung"], v["files-left"], v["temp-left"], v["other"]
    printf "  longest transfer: %d s (transfer %d)\n", longest, longestAt
    split(modes, name, "|")
    for (i = 0; i < 5; i++)
      if (m[i]) printf "  %-22s %5d run, %5d completed, %5d failed cleanly\n", name[i + 1] ":", m[i], mc[i], mf[i]
    n = split(rates, order, " ")
    for (i = 1; i <= n; i++) { x = order[i]
      if (r[x]) printf "  fault rate %-6s        %5d run, %5d completed, %5d failed cleanly\n", x ":", r[x], rc[x], rf[x] }
  }'

[ "$bad" -eq 0 ]
