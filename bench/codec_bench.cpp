// Encode and decode throughput of the data codec over the kinds of file a
// transfer meets (text, binary and long runs), under two sets of prefixes:
// all three in force in 80-character packets, and what the defaults settle
// on an 8-bit line (control and repeat prefixes, long packets); and the
// three-character check.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "protocol/block_check.h"
#include "protocol/codec.h"

namespace varlin {
namespace {

constexpr std::size_t kFileSize = 1 << 20;

struct Setup {
  CodecParams params;
  std::size_t room;
};
constexpr Setup kSetups[] = {
    {{'#', '&', '~'}, 70},    // 80-character packets, 8-bit and repeat prefixes
    {{'#', 0, '~'}, 9000},  // long packets of 9024, no 8-bit prefix
};

using Bytes = std::vector<std::uint8_t>;

Bytes englishText() {
  static const char* const kWords[] = {"the",     "packet", "of",  "and",   "a",      "to",    "file",
                                       "receive", "line",   "is",  "with",  "serial", "which", "data",
                                       "host",    "in",     "for", "check", "send",   "that"};
  std::mt19937 rng(1);
  Bytes text;
  text.reserve(kFileSize + 16);
  std::size_t column = 0;
  while (text.size() < kFileSize) {
    const std::string word = kWords[rng() % std::size(kWords)];
    text.insert(text.end(), word.begin(), word.end());
    column += word.size() + 1;
    if (column > 70) {
      text.push_back('\r');
      text.push_back('\n');
      column = 0;
    } else {
      text.push_back(rng() % 12 == 0 ? ',' : ' ');
    }
  }
  text.resize(kFileSize);
  return text;
}

Bytes randomBinary() {
  std::mt19937 rng(2);
  Bytes data(kFileSize);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  return data;
}

Bytes repetitive() {
  std::mt19937 rng(3);
  Bytes data;
  data.reserve(kFileSize + 256);
  while (data.size() < kFileSize) data.insert(data.end(), 20 + rng() % 200, static_cast<std::uint8_t>(rng() % 3));
  data.resize(kFileSize);
  return data;
}

const Bytes& sample(int kind) {
  static const Bytes samples[] = {englishText(), randomBinary(), repetitive()};
  return samples[kind];
}

// Hands out the file in 128-byte records, as the file reader does.
class RecordReader {
 public:
  explicit RecordReader(const Bytes& file) : file_(file) {}
  bool operator()(RecordBuffer& r) {
    if (offset_ >= file_.size()) return false;
    const std::size_t n = std::min(kRecordSize, file_.size() - offset_);
    std::copy_n(file_.begin() + offset_, n, r.data.begin());
    offset_ += n;
    r.bufPos = 0;
    r.bufCount = static_cast<std::uint16_t>(n);
    return true;
  }

 private:
  const Bytes& file_;
  std::size_t offset_ = 0;
};

std::vector<Bytes> encodeAll(const Setup& setup, const Bytes& file) {
  std::vector<Bytes> fields;
  RecordBuffer record;
  RecordReader reader(file);
  EncodedField field;
  while (encodeFromRecords(setup.params, setup.room, record, reader, field) != 0) {
    fields.emplace_back(field.view().begin(), field.view().end());
  }
  return fields;
}

void BM_Encode(benchmark::State& state) {
  const Bytes& file = sample(static_cast<int>(state.range(0)));
  const Setup& setup = kSetups[state.range(1)];
  std::size_t encoded = 0;
  for (auto _ : state) {
    RecordBuffer record;
    RecordReader reader(file);
    EncodedField field;
    encoded = 0;
    while (std::uint16_t n = encodeFromRecords(setup.params, setup.room, record, reader, field)) {
      encoded += n;
      benchmark::DoNotOptimize(field.bytes.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["wire_per_byte"] = static_cast<double>(encoded) / static_cast<double>(file.size());
}

void BM_Decode(benchmark::State& state) {
  const Bytes& file = sample(static_cast<int>(state.range(0)));
  const Setup& setup = kSetups[state.range(1)];
  const std::vector<Bytes> fields = encodeAll(setup, file);
  std::size_t decoded = 0;
  for (auto _ : state) {
    RecordBuffer record;
    record.resetForReceiving();
    decoded = 0;
    auto writeRecord = [&](RecordBuffer& r) {
      decoded += r.bufPos;
      benchmark::DoNotOptimize(r.data.data());
      r.resetForReceiving();
      return true;
    };
    RecordSink sink(record, writeRecord);
    for (const Bytes& f : fields) decodeData(setup.params, f, sink);
    decoded += record.bufPos;
  }
  if (decoded != file.size()) state.SkipWithError("decoded size differs from the file");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// The three-character check over a long packet's characters as sent.
void BM_Crc(benchmark::State& state) {
  const Bytes& file = sample(1);
  const std::vector<Bytes> fields = encodeAll(kSetups[1], file);
  std::uint16_t crc = 0;
  std::size_t chars = 0;
  for (auto _ : state) {
    chars = 0;
    for (const Bytes& f : fields) {
      crc ^= crcOf(f);
      chars += f.size();
    }
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chars));
}

// kind: 0 English-like text, 1 random binary, 2 long runs; setup: an index
// into kSetups.
void kinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "setup"});
  for (int setup = 0; setup < static_cast<int>(std::size(kSetups)); ++setup)
    for (int kind = 0; kind < 3; ++kind) b->Args({kind, setup});
}

BENCHMARK(BM_Encode)->Apply(kinds);
BENCHMARK(BM_Decode)->Apply(kinds);
BENCHMARK(BM_Crc);

}  // namespace
}  // namespace varlin

BENCHMARK_MAIN();
