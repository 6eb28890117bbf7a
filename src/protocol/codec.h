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

// Decodes `field`, handing each byte with its repeat count to
// `sink(byte, count)` (count >= 1), which answers false to stop. Returns
// false when the sink stopped. A prefix that the field ends inside yields
// nothing.
// A sink that also takes a run of bytes at once (`putRun(run)`) is given
// each run of characters that stand for themselves in one call: in text
// nearly all of a field, in random bytes a few characters between prefixes.
template <typename Sink>
bool decodeData(const CodecParams& params, std::span<const std::uint8_t> field, Sink&& sink) {
  const std::uint8_t q = params.quote;
  const std::uint8_t e = params.eightBitPrefix;
  const std::uint8_t r = params.repeatPrefix;
  // A prefix not in use compares as the control prefix.
  const std::uint8_t eOrQ = e != 0 ? e : q;
  const std::uint8_t rOrQ = r != 0 ? r : q;
  const std::size_t n = field.size();
  std::size_t i = 0;
  while (i < n) {
    if constexpr (requires { sink.putRun(field); }) {
      std::size_t end = i;
      while (end < n && field[end] != q && field[end] != eOrQ && field[end] != rOrQ) ++end;
      if (end > i) {
        if (!sink.putRun(field.subspan(i, end - i))) return false;
        i = end;
        continue;
      }
    }
    std::uint8_t c = field[i++];
    unsigned count = 1;
    if (r != 0 && c == r) {
      if (i + 1 >= n) break;
      count = static_cast<std::uint8_t>(field[i++] - 32);
      c = field[i++];
    }
    std::uint8_t byte = 0;
    if (e != 0 && c == e) {
      if (i >= n) break;
      byte = 0x80;
      c = field[i++];
    }
    if (c == q) {
      if (i >= n) break;
      c = field[i++];
      const std::uint8_t low = c & 0x7F;
      const bool literal = low == q || (e != 0 && low == e) || (r != 0 && low == r);
      byte |= static_cast<std::uint8_t>((c & 0x80) | (literal ? low : low ^ 64));
    } else {
      byte |= c;
    }
    if (!sink(byte, count == 0 ? 1u : count)) return false;
  }
  return true;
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
