#pragma once
// Encoding and decoding of packet data fields: control prefix, 8-bit prefix
// and repeat counts.
//
// A run is counted when its first byte is taken and is consumed whole, never
// across the end of a record or string, so no run straddles two fields: the
// only state the encoder carries from one field to the next is the position
// in its source. encodeFromFile resumes a record across packets by keeping
// the RecordBuffer between calls.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "protocol/packet_state.h"
#include "protocol/wire.h"
#include "settings/link_params.h"

namespace varlin {

inline constexpr std::size_t kRecordSize = 128;
inline constexpr std::uint8_t kMaxRepeatCount = 94;

// 'Y' and 'N' only say whether this side would prefix; any other value is
// the prefix in force.
constexpr bool eightBitInForce(std::uint8_t eightBitQuote) { return eightBitQuote != 'N' && eightBitQuote != 'Y'; }

struct CodecParams {
  std::uint8_t quote = '#';         // sendQuote when encoding, recvQuote when decoding
  std::uint8_t eightBitPrefix = 0;  // 0 when 8-bit prefixing is not in force
  std::uint8_t repeatPrefix = 0;    // 0 when repeat counts are not in force
  bool operator==(const CodecParams&) const = default;
};

constexpr CodecParams encodeParamsOf(const LinkParams& link, const PacketState& state) {
  return {link.sendQuote, eightBitInForce(link.eightBitQuote) ? link.eightBitQuote : std::uint8_t{0},
          state.repeatPrefix};
}
constexpr CodecParams decodeParamsOf(const LinkParams& link, const PacketState& state) {
  return {link.recvQuote, eightBitInForce(link.eightBitQuote) ? link.eightBitQuote : std::uint8_t{0},
          state.repeatPrefix};
}

// One byte with all its prefixes takes at most five characters, so a field
// may run four past its room. It holds the data of the longest packet.
struct EncodedField {
  static constexpr std::size_t kCapacity = kMaxLongX;
  static constexpr std::size_t kMaxRoom = kCapacity - 4;

  std::array<std::uint8_t, kCapacity> bytes{};
  std::uint16_t length = 0;

  std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
};

// Appends to `field` the encoding of `source` from `pos` on, taking bytes
// while the field holds fewer than `room` characters; advances `pos` past
// what it took. Returns true when the field is complete (room reached),
// false when the source is used up first. `room` above kMaxRoom counts as
// kMaxRoom.
bool encodeData(const CodecParams& params, std::size_t room, std::span<const std::uint8_t> source, std::size_t& pos,
                EncodedField& field);

// The one record of file data in transfer. Sending: `bufCount` bytes from
// `bufPos` are still to be taken. Receiving: `bufCount` places are free from
// `bufPos` on.
struct RecordBuffer {
  std::array<std::uint8_t, kRecordSize> data{};
  std::uint8_t bufPos = 0;
  std::uint16_t bufCount = 0;

  void resetForReceiving() {
    bufPos = 0;
    bufCount = kRecordSize;
  }
  // The bytes still to send, or the free places; never past the record,
  // whatever the counters say.
  std::span<const std::uint8_t> unsent() const { return {data.data() + start(), length()}; }
  std::span<std::uint8_t> freePlaces() { return {data.data() + start(), length()}; }

 private:
  std::size_t start() const { return bufPos < kRecordSize ? bufPos : kRecordSize; }
  std::size_t length() const { return bufCount < kRecordSize - start() ? bufCount : kRecordSize - start(); }
};

// One data field for encodeFromFile: encodes from `record`, calling
// `nextRecord(record)` whenever it is used up. nextRecord loads the next
// record (bufPos 0, bufCount the bytes that count) and answers true, or
// answers false when the file has no more. Returns the field length; 0 means
// end of file.
template <typename NextRecord>
std::uint16_t encodeFromRecords(const CodecParams& params, std::size_t room, RecordBuffer& record,
                               NextRecord&& nextRecord, EncodedField& field) {
  field.length = 0;
  for (;;) {
    if (record.bufCount == 0) {
      if (field.length >= room || !nextRecord(record)) break;
      continue;
    }
    std::size_t taken = 0;
    if (record.unsent().empty()) {  // counters that contradict each other: the record is spent
      record.bufCount = 0;
      continue;
    }
    const bool complete = encodeData(params, room, record.unsent(), taken, field);
    record.bufPos = static_cast<std::uint8_t>(record.bufPos + taken);
    record.bufCount = static_cast<std::uint16_t>(record.bufCount - taken);
    if (complete) break;
  }
  return field.length;
}

// One byte with its prefixes from field[i] on: the byte, its repeat count
// (1 when none or 0), and i moved past them. False when the field ends
// inside the prefixes, which then yield nothing.
inline bool decodeOne(const CodecParams& params, std::span<const std::uint8_t> field, std::size_t& i,
                      std::uint8_t& byte, unsigned& count) {
  const std::uint8_t q = params.quote;
  const std::uint8_t e = params.eightBitPrefix;
  const std::uint8_t r = params.repeatPrefix;
  const std::size_t n = field.size();
  std::uint8_t c = field[i++];
  count = 1;
  if (r != 0 && c == r) {
    if (i + 1 >= n) return false;
    count = static_cast<std::uint8_t>(field[i++] - 32);
    if (count == 0) count = 1;
    c = field[i++];
  }
  byte = 0;
  if (e != 0 && c == e) {
    if (i >= n) return false;
    byte = 0x80;
    c = field[i++];
  }
  if (c == q) {
    if (i >= n) return false;
    c = field[i++];
    const std::uint8_t low = c & 0x7F;
    const bool literal = low == q || (e != 0 && low == e) || (r != 0 && low == r);
    byte |= static_cast<std::uint8_t>((c & 0x80) | (literal ? low : low ^ 64));
  } else {
    byte |= c;
  }
  return true;
}

// What each character of a field is to the decoder under one set of
// prefixes, and what a character after the control prefix stands for.
struct DecodeTables {
  static constexpr std::uint8_t kItself = 0;
  static constexpr std::uint8_t kControlPrefix = 1;
  static constexpr std::uint8_t kOtherPrefix = 2;  // repeat or 8-bit: the slow path
  CodecParams params;
  std::array<std::uint8_t, 256> kind{};
  std::array<std::uint8_t, 256> quoted{};

  explicit DecodeTables(const CodecParams& p);
};

// A transfer decodes under the same prefixes from start to end.
const DecodeTables& decodeTablesFor(const CodecParams& params);

// A repeat count is at most 255 bytes.
inline constexpr std::size_t kMaxDecodedRun = 255;

// Bit 7 of each byte of `word` that equals `byte`, and perhaps of bytes
// above the lowest such one, never below it: the lowest bit set is exact.
constexpr std::uint64_t bytesEqual(std::uint64_t word, std::uint8_t byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t z = word ^ (kOnes * byte);
  return (z - kOnes) & ~z & (kOnes * 0x80);
}

// decodeData for a sink that takes runs (and, for long repeat counts, a
// byte with its count): the field is decoded into a block on the stack and
// handed over a block at a time. Eight characters are looked at together:
// those before the first prefix among them are copied as they stand, and
// then one character is decoded, a control-prefixed pair by a select rather
// than a branch, since in random data one comes every few characters at no
// place a branch could foresee. Repeat and 8-bit prefixes and the field's
// last few characters take decodeOne.
template <typename Sink>
bool decodeInRuns(const CodecParams& params, std::span<const std::uint8_t> field, Sink& sink) {
  constexpr std::size_t kBlock = 2048;
  constexpr std::size_t kWord = 8;
  constexpr unsigned kLongRun = 16;
  const DecodeTables& tables = decodeTablesFor(params);
  const std::uint8_t* const kind = tables.kind.data();
  const std::uint8_t* const quoted = tables.quoted.data();
  const std::uint8_t q = params.quote;
  // A prefix not in use looks for the control prefix again.
  const std::uint8_t e = params.eightBitPrefix != 0 ? params.eightBitPrefix : q;
  const std::uint8_t r = params.repeatPrefix != 0 ? params.repeatPrefix : q;
  const std::uint8_t* const f = field.data();
  const std::size_t n = field.size();
  // A word is stored whole wherever the decoded bytes stand, and a repeat
  // count may start at the block's last place.
  std::uint8_t block[kBlock + kMaxDecodedRun + kWord];
  std::size_t i = 0;
  bool ended = false;
  while (i < n && !ended) {
    std::size_t o = 0;
    while (o < kBlock) {
      if (i + kWord + 1 <= n) {  // a word, and the character after it for a prefix at its end
        std::uint64_t word = 0;
        std::memcpy(&word, f + i, kWord);
        std::memcpy(block + o, &word, kWord);
        // The top byte counts as a prefix, so at most seven are copied and
        // the eighth, prefix or not, is the one decoded.
        const std::uint64_t prefixes = bytesEqual(word, q) | bytesEqual(word, e) | bytesEqual(word, r) | (1ull << 63);
        const unsigned plain = static_cast<unsigned>(std::countr_zero(prefixes)) / 8;
        const std::uint8_t c = static_cast<std::uint8_t>(word >> (8 * plain));
        if (kind[c] != DecodeTables::kOtherPrefix) {
          const unsigned prefixed = kind[c];
          const std::uint8_t after = quoted[f[i + plain + 1]];
          block[o + plain] = prefixed != 0 ? after : c;
          o += plain + 1;
          i += plain + 1 + prefixed;
          continue;
        }
        o += plain;
        i += plain;
      } else if (i + 1 < n) {
        const std::uint8_t c = f[i];
        const std::uint8_t k = kind[c];
        if (k != DecodeTables::kOtherPrefix) {
          const std::uint8_t after = quoted[f[i + 1]];
          block[o++] = k != 0 ? after : c;
          i += 1u + k;
          continue;
        }
      } else if (i >= n) {
        break;
      }
      std::uint8_t byte = 0;
      unsigned count = 1;
      if (!decodeOne(params, field, i, byte, count)) {
        ended = true;
        break;
      }
      if (count >= kLongRun) {  // stored straight into the sink, not copied twice
        if (o != 0 && !sink.putRun({block, o})) return false;
        o = 0;
        if (!sink(byte, count)) return false;
        continue;
      }
      std::memset(block + o, byte, count);
      o += count;
    }
    if (o != 0 && !sink.putRun({block, o})) return false;
  }
  return true;
}

// Decodes `field`, handing each byte with its repeat count to
// `sink(byte, count)` (count >= 1), which answers false to stop. Returns
// false when the sink stopped. A prefix that the field ends inside yields
// nothing.
// A sink that also takes a run of bytes at once (`putRun(run)`) is given
// the decoded bytes in runs instead (decodeInRuns): the same bytes in the
// same order, stopping where the byte-at-a-time decoding would.
template <typename Sink>
bool decodeData(const CodecParams& params, std::span<const std::uint8_t> field, Sink&& sink) {
  if constexpr (requires { sink.putRun(field); }) {
    return decodeInRuns(params, field, sink);
  } else {
    std::size_t i = 0;
    std::uint8_t byte = 0;
    unsigned count = 1;
    while (i < field.size() && decodeOne(params, field, i, byte, count)) {
      if (!sink(byte, count)) return false;
    }
    return true;
  }
}

// The 128-byte sink for decoded text (file names, replies, error texts):
// more than fits makes the whole result empty. A file name under SET NAMES
// LITERAL may have up to kMaxNameLength.
struct TextSink {
  std::array<std::uint8_t, kMaxNameLength> bytes{};
  std::size_t capacity = kPacketDataSize;
  std::size_t length = 0;
  bool overflowed = false;

  bool operator()(std::uint8_t byte, unsigned count) {
    if (count > std::min(capacity, bytes.size()) - length) {
      overflowed = true;
      length = 0;
      return false;
    }
    std::memset(bytes.data() + length, byte, count);
    length += count;
    return true;
  }
};

// The sink of decodeToFile: stores into the RecordBuffer, calling
// `writeRecord(record)` first whenever the buffer is full. writeRecord writes
// and empties the buffer (resetForReceiving) or answers false, which stops
// the decoding.
template <typename WriteRecord>
class RecordSink {
 public:
  RecordSink(RecordBuffer& record, WriteRecord& writeRecord) : record_(record), writeRecord_(writeRecord) {}

  bool operator()(std::uint8_t byte, unsigned count) {
    if (count == 1 && record_.bufCount != 0 && record_.bufPos < kRecordSize) {  // the common case
      record_.data[record_.bufPos++] = byte;
      --record_.bufCount;
      return true;
    }
    while (count > 0) {
      if (record_.bufCount == 0) {
        if (!writeRecord_(record_)) return false;
        if (record_.bufCount == 0) return false;  // a writer that did not empty the buffer
      }
      const std::span<std::uint8_t> places = record_.freePlaces();
      if (places.empty()) return false;  // counters that contradict each other
      const unsigned stored = count < places.size() ? count : static_cast<unsigned>(places.size());
      std::memset(places.data(), byte, stored);
      record_.bufPos = static_cast<std::uint8_t>(record_.bufPos + stored);
      record_.bufCount = static_cast<std::uint16_t>(record_.bufCount - stored);
      count -= stored;
    }
    return true;
  }

  bool putRun(std::span<const std::uint8_t> run) {
    while (!run.empty()) {
      if (record_.bufCount == 0) {
        if (!writeRecord_(record_)) return false;
        if (record_.bufCount == 0) return false;  // a writer that did not empty the buffer
      }
      const std::span<std::uint8_t> places = record_.freePlaces();
      if (places.empty()) return false;  // counters that contradict each other
      const std::size_t stored = run.size() < places.size() ? run.size() : places.size();
      std::memcpy(places.data(), run.data(), stored);
      record_.bufPos = static_cast<std::uint8_t>(record_.bufPos + stored);
      record_.bufCount = static_cast<std::uint16_t>(record_.bufCount - stored);
      run = run.subspan(stored);
    }
    return true;
  }

 private:
  RecordBuffer& record_;
  WriteRecord& writeRecord_;
};

}  // namespace varlin
