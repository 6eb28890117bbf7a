# Shared by the benchmark scripts: test files and the line_relay cable.
# The caller sets RELAY (the line_relay binary) and keeps relay_pid.

make_text() {  # PATH SIZE: English-like prose in lines of about 70 characters
  perl -e 'my ($size) = @ARGV; srand(1);
    my @w = qw(the of and to a in is that it was for on are with as his they be at one have this from
      or had by word but what some we can out other were all there when up use your how said an each
      she which do their time if will way about many then them write would like so these her long
      make thing see him two has look more day could go come did number sound no most people my over
      know water than call first who may down side been now find any new work part take get place made
      live where after back little only round man year came show every good me give our under name
      very through just form sentence great think say help low line differ turn cause much mean before
      move right boy old too same tell does set three want air well also play small end put home read
      hand port large spell add even land here must big high such follow act why ask men change went
      light kind off need house picture try us again animal point mother world near build self earth);
    my ($out, $line) = ("", "");
    while (length($out) < $size) {
      my $word = $w[int rand @w];
      $word = ucfirst $word if $line eq "" || $line =~ /\. $/;
      $line .= $word . (rand() < 0.08 ? ". " : rand() < 0.05 ? ", " : " ");
      if (length($line) > 66) { $line =~ s/ $//; $out .= "$line\r\n"; $line = "" }
    }
    print substr($out, 0, $size)' "$2" > "$1"
}
make_repetitive() {  # PATH SIZE: a few records over and over, with long runs
  perl -e 'my ($size) = @ARGV; my $rec = "RECORD 0001 STATUS OK " . ("=" x 40) . "\r\n" . ("\0" x 300)
    . (" " x 200) . "END\r\n"; my $out = $rec x (int($size / length $rec) + 1);
    print substr($out, 0, $size)' "$2" > "$1"
}
make_random() { head -c "$2" /dev/urandom > "$1"; }

start_relay() {  # DIR [RELAY OPTIONS]
  local dir=$1
  shift
  mkdir -p "$dir"
  rm -f "$dir/a" "$dir/b"
  "$RELAY" "$@" --stats "$dir/stats" "$dir/a" "$dir/b" > /dev/null 2>&1 &
  relay_pid=$!
  local i
  for ((i = 0; i < 200; i++)); do [ -e "$dir/b" ] && return 0; sleep 0.01; done
  echo "line_relay did not start" >&2
  exit 1
}
stop_relay() {
  kill "$relay_pid" 2>/dev/null
  wait "$relay_pid" 2>/dev/null
  relay_pid=
}

