#!/usr/bin/env bash
# Builds the protocol and terminal fuzzers with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a bounded
# time on a fresh corpus seeded with a few well-formed inputs. Exits non-zero
# if any of them reports a crash, a leak, a sanitizer error or a failed
# invariant.
#
#   FUZZ_SECONDS    time each fuzzer runs (default 20)
#   FUZZ_BUILD_DIR  where binaries, corpora, logs and crash inputs go (default build-fuzz)
#   FUZZ_CXX        the compiler (default clang++-14)
#   FUZZ_TARGETS    which fuzzers to run (default all)
#
# Reproduce a reported input with: build-fuzz/<fuzzer> build-fuzz/artifacts/<file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
out=${FUZZ_BUILD_DIR:-build-fuzz}
cxx=${FUZZ_CXX:-clang++-14}
all_targets="packet_parser_fuzzer data_decoder_fuzzer incoming_name_fuzzer heath19_fuzzer vt102_fuzzer"
all_targets+=" record_encoder_fuzzer send_init_fuzzer comnd_fuzzer"
read -r -a targets <<<"${FUZZ_TARGETS:-$all_targets}"

# _GLIBCXX_ASSERTIONS bounds-checks std::array indexing, which AddressSanitizer
# cannot see when an index runs into the next member of the same struct.
common=(-std=c++20 -g -O1 -fno-sanitize-recover=undefined -D_GLIBCXX_ASSERTIONS -I src)
fuzz_flags=("${common[@]}" "-fsanitize=fuzzer,address,undefined")

# Only the sources each target needs, so that the fuzzers never pull in the
# rest of the program (terminal, serial port) or its g++-built library.
# "parser" is the command parser with what it stands on (the settings
# records and the platform) and the main command table it parses against,
# built once with clang; none of it sees the program object.
declare -A sources=(
  [packet_parser_fuzzer]="src/protocol/packet_parse.cpp src/protocol/packet_line.cpp src/protocol/packet_frame.cpp src/protocol/block_check.cpp"
  [data_decoder_fuzzer]="src/protocol/codec.cpp src/protocol/packet_text.cpp"
  [incoming_name_fuzzer]="src/protocol/incoming_name.cpp src/platform/files/name_pattern.cpp"
  [heath19_fuzzer]="src/terminal/heath19.cpp src/terminal/line_ring.cpp src/platform/screen/video.cpp"
  [vt102_fuzzer]="src/terminal/vt102.cpp src/terminal/ecma48_parser.cpp src/terminal/sgr_rendition.cpp src/terminal/utf8_decoder.cpp src/terminal/unicode_to_cp437.cpp src/terminal/line_ring.cpp src/platform/screen/video.cpp src/platform/screen/cp437.cpp"
  [record_encoder_fuzzer]="src/protocol/codec.cpp"
  [send_init_fuzzer]="src/protocol/send_init.cpp"
  [comnd_fuzzer]="parser"
)

mkdir -p "$out"
for t in "${targets[@]}"; do
  [ -n "${sources[$t]+x}" ] || { echo "fuzz: unknown target $t" >&2; exit 2; }
done

echo "fuzz: building with $cxx"
parser_objects=()
for t in "${targets[@]}"; do
  [ "${sources[$t]}" = parser ] || continue
  mkdir -p "$out/parser"
  { find src/parser src/settings src/platform -name '*.cpp'; echo src/commands/command_table.cpp; } |
    sort >"$out/parser/sources"
  # Instrumented for the fuzzer's coverage, without its main.
  xargs -P "$(nproc)" -I{} sh -c 'o="$1/parser/$(echo "$2" | tr / _).o"; shift 2; exec "$@" -c "$0" -o "$o"' \
    {} "$out" {} "$cxx" "${common[@]}" -DVARLIN_VERSION='"fuzz"' -fsanitize=fuzzer-no-link,address,undefined \
    <"$out/parser/sources"
  mapfile -t parser_objects < <(find "$out/parser" -name '*.o' | sort)
  break
done
pids=()
for t in "${targets[@]}"; do
  if [ "${sources[$t]}" = parser ]; then
    "$cxx" "${fuzz_flags[@]}" "fuzz/$t.cpp" "${parser_objects[@]}" -lncursesw -ltinfo -lutil -pthread -o "$out/$t" &
  else
    # shellcheck disable=SC2086  # the source list splits into files
    "$cxx" "${fuzz_flags[@]}" "fuzz/$t.cpp" ${sources[$t]} -o "$out/$t" &
  fi
  pids+=($!)
done
"$cxx" "${common[@]}" -fsanitize=address,undefined fuzz/make_seeds.cpp \
  src/protocol/packet_frame.cpp src/protocol/block_check.cpp src/protocol/codec.cpp -o "$out/make_seeds"
for pid in "${pids[@]}"; do wait "$pid" || { echo "fuzz: a build failed" >&2; exit 1; }; done

rm -rf "$out/seeds" "$out/corpus" "$out/logs"
for t in $all_targets; do mkdir -p "$out/seeds/$t"; done
mkdir -p "$out/logs" "$out/artifacts"
"$out/make_seeds" "$out/seeds/packet_parser_fuzzer" "$out/seeds/data_decoder_fuzzer" \
  "$out/seeds/incoming_name_fuzzer"
# The emulators start from what real programs write, behind a flags byte.
for stream in tests/terminal/fixtures/*.stream; do
  { printf '\0'; cat "$stream"; } >"$out/seeds/heath19_fuzzer/$(basename "$stream")"
done
for stream in tests/terminal/fixtures/vt102/*.stream; do
  { printf '\0'; cat "$stream"; } >"$out/seeds/vt102_fuzzer/$(basename "$stream")"
done
# And from short runs of its sequences, on the smaller screen and a 7-bit line.
printf '\x80\x1b[5;30H\x1b[60Gx\x1b[3;9r\x1b[?6h\x1b[99;99Hy\x1b[2@\x1b[3P\x1b[9X\x1b[4L\x1b[2M' \
  >"$out/seeds/vt102_fuzzer/small-screen"
printf '\x00\x1b[?7lab\x1b[?7h\x1b[80Gcd\x08\x1b7\x1b[10;20r\x1b8\x1b[S\x1b[T\x1bM\x1bD\x1bE\x1b[3g\x1bH\t\x1b[Z' \
  >"$out/seeds/vt102_fuzzer/margins"
printf '\x40\xc3\xa9\xe2\x94\x80\x1b(0lqk\x0e\x1b)0x\x0f\x1b]0;t\x07\x1bP1$q\x1b\\\x1b[38;5;196;48;2;1;2;3;1;4;5;7m' \
  >"$out/seeds/vt102_fuzzer/sets-and-colours"
printf '\x24\x1b[5iprinted\x1b[4i\x1b[?5iline\n\x1b[i\x1b[6n\x1b[c\x1bZ\x1b#8\x1bc\x00\x05\x09\x0a' \
  >"$out/seeds/vt102_fuzzer/printer-and-reports"
# Seeds of the others: a file of text and runs; a default Send-Init block
# from default settings; a few command lines with help, completion and edits.
printf '#&~\x5e\x00The quick brown fox\r\n\x00\x00\x00\x00\x00\xff\xfe~~~~~~~~~~~~~~~~~~~~end' \
  >"$out/seeds/record_encoder_fuzzer/text"
printf '\x01\x01\x01\x01\x01\x01\x00\x00\x09~- @-#Y1~' >"$out/seeds/send_init_fuzzer/defaults"
printf '\x00\x00set send packet 90\r' >"$out/seeds/comnd_fuzzer/keyword"
printf '\x05\x00send rea\x1b?\x08\x08*.txt\r' >"$out/seeds/comnd_fuzzer/filespec"
printf '\x0e\x00se?\x15take b:x.y z\r\x03' >"$out/seeds/comnd_fuzzer/edits"
printf '\x02\x07send a long line of text ' >"$out/seeds/comnd_fuzzer/long"

# Appended, so that options already in the environment cannot turn these off.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"
if command -v llvm-symbolizer-14 >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14)}
fi

failed=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  log="$out/logs/$t.log"
  echo "fuzz: $t for ${seconds}s"
  status=0
  # The first directory takes what the run finds; the seeds are only read.
  "$out/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$t-" "$out/corpus/$t" "$out/seeds/$t" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || grep -qE '^SUMMARY: |runtime error:|invariant failed' "$log"; then
    echo "fuzz: $t FAILED (exit $status); end of $log:" >&2
    tail -n 80 "$log" >&2
    failed+=("$t")
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb):|^Done ' "$log" | sed "s/^/fuzz: $t: /"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all passed"
