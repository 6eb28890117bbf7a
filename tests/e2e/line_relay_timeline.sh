#!/usr/bin/env bash
# line_relay's timeline, which the transfer timeline bench reads: a normal
# frame and a long one written on one end of a 9600 bit/s line, read at the
# other, must each show as written and as delivered with its type, SEQ and
# length, the ends' opening, and the idle line between two writes apart.
. "$(dirname "$0")/lib.sh"

RELAY=$(dirname "$VARLIN")/line_relay
[ -x "$RELAY" ] || { echo "FAIL: no line_relay beside $VARLIN"; exit 1; }
command -v perl >/dev/null || { echo "FAIL: perl is not installed"; exit 1; }

"$RELAY" --bps 9600 --timeline "$WORK/timeline" "$WORK/a" "$WORK/b" > /dev/null 2> "$WORK/relay.err" &
relay=$!
for ((i = 0; i < 100; i++)); do [ -e "$WORK/b" ] && break; sleep 0.05; done
[ -e "$WORK/b" ] || { echo "FAIL: line_relay made no link"; exit 1; }

cat "$WORK/b" > "$WORK/received" &
reader=$!
sleep 0.2
# A normal D (SEQ 5, five data characters and a one-character check: LEN
# 8, 10 in all), a long D (SEQ 6, X 200: 207 in all), then after 0.4 s a
# normal Y (SEQ 6, empty: 5 in all).
perl -e 'open my $l, "+<", $ARGV[0] or die "$!"; binmode $l; $| = 1; select((select($l), $| = 1)[0]);
  print $l "\x01" . chr(32 + 8) . chr(32 + 5) . "Dhello!\r";
  print $l "\x01 " . chr(32 + 6) . "D" . chr(32 + 2) . chr(32 + 10) . "#" . ("x" x 199) . "!\r";
  select(undef, undef, undef, 0.4);
  print $l "\x01" . chr(32 + 3) . chr(32 + 6) . "Y!\r";
  select(undef, undef, undef, 0.2)' "$WORK/a"
sleep 0.5
kill "$reader" 2>/dev/null
kill "$relay" 2>/dev/null
wait "$relay" 2>/dev/null

check() {  # PATTERN WHAT
  if ! grep -Eq "$1" "$WORK/timeline"; then
    echo "FAIL: the timeline has no $2"
    failures=$((failures + 1))
  fi
}
t='^[0-9]{10}\.[0-9]{6} '
check "${t}open a$" "opening of end a"
check "${t}open b$" "opening of end b"
for stage in in out; do
  check "${t}a>b $stage D 5 10$" "normal D $stage"
  check "${t}a>b $stage D 6 207$" "long D $stage"
  check "${t}a>b $stage Y 6 5$" "Y $stage"
done
# The long frame takes about 0.22 s of the line; the 0.4 s pause leaves
# about 0.2 s idle before the Y.
idle=$(awk '$2 == "a>b" && $3 == "idle" { print $4 }' "$WORK/timeline")
if ! awk -v s="$idle" 'BEGIN { exit !(s != "" && s + 0 > 0.1 && s + 0 < 0.35) }'; then
  echo "FAIL: idle time before the Y: '$idle', not about 0.2 s"
  failures=$((failures + 1))
fi
# Each frame's delivery comes after its writing and the times only grow.
if ! awk '{ if ($1 + 0 < last) bad = 1; last = $1 + 0 } END { exit bad }' "$WORK/timeline"; then
  echo "FAIL: the timeline goes back in time"
  failures=$((failures + 1))
fi
if [ "$(wc -c < "$WORK/received")" -ne 225 ]; then
  echo "FAIL: $(wc -c < "$WORK/received") bytes delivered, not 225"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || cat "$WORK/timeline"

# On a clean unlimited line the relay takes what it reads in runs; its frame
# counts must be those of the byte-by-byte scan: a header split across two
# writes, a repeat, and a stray letter between frames that is not a header.
"$RELAY" --frames 1 --stats "$WORK/stats" "$WORK/c" "$WORK/d" > /dev/null 2>&1 &
relay=$!
for ((i = 0; i < 100; i++)); do [ -e "$WORK/d" ] && break; sleep 0.05; done
cat "$WORK/d" > "$WORK/received2" &
reader=$!
sleep 0.2
perl -e 'open my $l, "+<", $ARGV[0] or die "$!"; binmode $l; select((select($l), $| = 1)[0]);
  my $d = "\x01" . chr(32 + 8) . chr(32 + 5) . "Dhello!\r";
  print $l "x" x 5000 . "\x01" . chr(32 + 8);
  select(undef, undef, undef, 0.1);
  print $l chr(32 + 5) . "Dhello!\rD" . $d . $d . "\x01" . chr(32 + 3) . chr(32 + 6) . "Y!\r";
  select(undef, undef, undef, 0.2)' "$WORK/c"
sleep 0.3
kill "$reader" 2>/dev/null
kill "$relay" 2>/dev/null
wait "$relay" 2>/dev/null
counts=$(sed -n 's/^a>b \(frames=.*\)/\1/p' "$WORK/stats")
if [ "$counts" != "frames=4 repeats=2 D=3 Y=1" ]; then
  echo "FAIL: the clean line counted '$counts', not 'frames=4 repeats=2 D=3 Y=1'"
  failures=$((failures + 1))
fi
if [ "$(wc -c < "$WORK/received2")" -ne 5040 ]; then
  echo "FAIL: $(wc -c < "$WORK/received2") bytes delivered on the clean line, not 5040"
  failures=$((failures + 1))
fi
finish
