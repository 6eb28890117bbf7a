# The fault cases both fault tests run: per transfer, the total fault rate
# per byte (split evenly between flips, drops and duplicates), the
# directions that suffer, and how long a stall lasts (300 ms is under the
# 2 s time-out, 2500 ms over it); and the files they send.
# Sourced by tests/e2e/transfer_faults.sh and tests/e2e/server_faults.sh.

RATES=(0.001 0.002 0.005 0.01)
DIRECTIONS=(both both both ab ba)
STALL_MS=(300 2500)
STALL_RATE=0.0002

# Random bytes, text, or long runs of equal bytes: every prefix of the
# encoding gets its share of damage.
make_file() {  # PATH SIZE SEED KIND
  perl -e 'my ($size, $seed, $kind) = @ARGV; srand($seed); my $s = "";
    my @words = qw(the line packet file host send receive of and to a in is);
    while (length($s) < $size) {
      if ($kind == 0) { $s .= chr(int rand 256) }
      elsif ($kind == 1) { $s .= $words[int rand @words] . (rand() < 0.1 ? ".\r\n" : " ") }
      else { $s .= chr(int rand 256) x (1 + int rand 150) }
    }
    print substr($s, 0, $size)' "$2" "$3" "$4" > "$1"
}
