#!/usr/bin/env bash
# Where the time of one transfer goes, on a line of 9600 bit/s with 20 ms
# of latency each way (or one given): the sender's start to its exit laid
# out from line_relay's timeline of frames, beside what the prefixing of
# the file alone would take on the forward direction.
#
#   bench/transfer_timeline.sh [BUILD_DIR] [text|random] [SIZE]
#       (defaults: build-bench, text, 65536)
#
# TIMELINE_BPS and TIMELINE_LATENCY_MS change the line; TIMELINE_SET adds
# SET commands on both sides (the defaults are a window of 31, long
# packets of 9024 and the three-character check); TIMELINE_KEEP=DIR keeps
# the timeline and the program's output there.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(readlink -f "${1:-$ROOT/build-bench}")
KIND=${2:-text}
SIZE=${3:-65536}
VARLIN=$BUILD/varlin
RELAY=$BUILD/line_relay
BPS=${TIMELINE_BPS:-9600}
LATENCY_MS=${TIMELINE_LATENCY_MS:-20}
EXTRA=${TIMELINE_SET:-}
for tool in "$VARLIN" "$RELAY" perl; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/varlin-timeline-XXXXXX)
relay_pid=
trap '[ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
# shellcheck source=bench/bench_lib.sh
. "$ROOT/bench/bench_lib.sh"

dir=$WORK/run
mkdir -p "$dir/send" "$dir/recv"
"make_$KIND" "$dir/send/DATA.BIN" "$SIZE"
start_relay "$dir" --bps "$BPS" --latency-ms "$LATENCY_MS" --timeline "$dir/timeline"
set_both="set timer on, set baud $BPS${EXTRA:+, $EXTRA}"
(cd "$dir/recv" && exec timeout 600 "$VARLIN" --com1 "$dir/b" "$set_both, receive" </dev/null >"$dir/recv.out" 2>&1) &
recv_pid=$!
sleep 0.3
t0=$(date +%s.%N)
(cd "$dir/send" && exec timeout 600 "$VARLIN" --com1 "$dir/a" "$set_both, send DATA.BIN" </dev/null >"$dir/send.out" 2>&1)
t1=$(date +%s.%N)
wait "$recv_pid"
stop_relay
cmp -s "$dir/send/DATA.BIN" "$dir/recv/DATA.BIN" || echo "# the file received differs"

# The prefixing's characters: as transfer_bench.sh counts them.
prefixed=$(perl -e 'local $/; open my $f, "<", $ARGV[0] or die; binmode $f; my $d = <$f>;
  my $n = () = $d =~ /[\x00-\x1f\x7f\x80-\x9f\xff#~\xa3\xfe]/g; print length($d) + $n' "$dir/send/DATA.BIN")

perl - "$dir/timeline" "$t0" "$t1" "$BPS" "$SIZE" "$prefixed" "$KIND" <<'PERL'
use strict; use warnings;
my ($file, $t0, $t1, $bps, $size, $prefixed, $kind) = @ARGV;
my $cps = $bps / 10;
my $checkLen = 3;  # the check in force at the defaults
open my $f, "<", $file or die "$file: $!";
my (@ev, %first);
while (<$f>) {
  my @w = split;
  push @ev, [@w];
}
sub at { sprintf "%8.3f", $_[0] - $t0 }
my @out;  # [time, dir, stage, type, seq, len]
my ($aOpen, $aClose, $bOpen);
my %idle = (pre => 0, data => 0, post => 0);
my ($firstDOut, $lastDOut, $lastDLen);
my (@d, %lenCount, @growth);
my $lastLen = 0;
for my $e (@ev) {
  my ($t, $a, $b) = @$e;
  if ($a eq "open")  { $aOpen //= $t if $b eq "a"; $bOpen //= $t if $b eq "b"; next }
  if ($a eq "close") { $aClose = $t if $b eq "a"; next }
  push @out, $e;
  if ($a eq "a>b" && $b eq "out" && $e->[3] eq "D") {
    $firstDOut //= $t; $lastDOut = $t; $lastDLen = $e->[5];
    push @d, $e;
    $lenCount{$e->[5]}++;
    if ($e->[5] > $lastLen) { push @growth, [$t, $e->[5], scalar @d]; $lastLen = $e->[5] }
  }
}
my $dStart = defined $firstDOut ? $firstDOut - 4 / $cps : $t1;   # its mark and header came just before
my $dEnd = defined $lastDOut ? $lastDOut + ($lastDLen - 4 + 1) / $cps : $t1;  # the rest of it and its end of line
for my $e (@ev) {
  next unless $e->[1] eq "a>b" && $e->[2] eq "idle";
  my $where = $e->[0] < $dStart ? "pre" : $e->[0] <= $dEnd + 0.001 ? "data" : "post";
  $idle{$where} += $e->[3];
}
print "# $kind, $size bytes, $bps bit/s: times from the sender's start (s)\n";
printf "%s  receiver's line open\n", at($bOpen) if defined $bOpen;
printf "%s  sender's line open\n", at($aOpen) if defined $aOpen;
my %shown;
for my $e (@out) {
  my ($t, $dir, $stage, $type, $seq, $len) = @$e;
  next if $type eq "D";
  next if $stage eq "idle";
  printf "%s  %s %-3s %s seq %2d, %d chars\n", at($t), $dir, $stage, $type, $seq, $len;
}
for my $g (@growth) { printf "%s  a>b D of %d chars first delivered (D number %d)\n", at($g->[0]), $g->[1], $g->[2] }
printf "%s  sender's line closed\n", at($aClose) if defined $aClose;
printf "%s  sender exited\n", at($t1);
print "# D frames by length: ", join(", ", map { "$_ x$lenCount{$_}" } sort { $a <=> $b } keys %lenCount), "\n";
my ($dChars, $frames) = (0, 0);
$dChars += $_->[5] + 1 for @d;  # and its end of line
$frames = @d;
my $ideal = $prefixed / $cps;
my $wall = $t1 - $t0;
my $dataPhase = $dEnd - $dStart;
my $framing = ($dChars - $prefixed) / $cps;
printf "# wall %.3f s; the prefixing alone %.3f s: %.2f %% of it\n", $wall, $ideal, 100 * $ideal / $wall;
printf "# before the first D reaches the line: %.3f s (of it the forward line idle %.3f s)\n", $dStart - $t0, $idle{pre};
printf "# D on the line: %.3f s; %d frames, %d chars: %d more than the prefixing (%.3f s: headers, checks, ends of line, repeats)\n",
  $dataPhase, $frames, $dChars, $dChars - $prefixed, $framing;
printf "#   forward line idle between D frames: %.3f s; the rest of the D time beyond their chars: %.3f s\n",
  $idle{data}, $dataPhase - $dChars / $cps - $idle{data};
printf "# after the last D has passed the line: %.3f s (to the line's close %.3f s)\n", $t1 - $dEnd,
  defined $aClose ? $aClose - $dEnd : 0;
PERL
if [ -n "${TIMELINE_KEEP:-}" ]; then mkdir -p "$TIMELINE_KEEP" && cp "$dir"/timeline "$dir"/*.out "$TIMELINE_KEEP"/; fi
