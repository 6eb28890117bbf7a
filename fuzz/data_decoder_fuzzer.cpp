// The data-field decoder into its two sinks, decodePacketData, and the
// encoder run back through the decoder.
//
// Input: [quote][8-bit prefix][repeat prefix][writer][room][field length][record position]
// then the payload.
//   writer bits 0-2: records the writer accepts before it fails (7: all)
//   writer bit 3:    the writer answers true but leaves the buffer full
//   writer bit 4:    the record starts with the counters [room][record position]
// The raw prefix bytes drive the decoding of the payload as a field. For the
// round trip they are mapped onto prefixes a link can settle on (distinct,
// printable, outside the range a control prefix produces) and the payload is
// the source the encoder takes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_prefixes.h"
#include "protocol/codec.h"
#include "protocol/packet_data.h"
#include "protocol/packet_state.h"
#include "protocol/packet_text.h"
#include "protocol/wire.h"
#include "settings/link_params.h"

using namespace varlin;

namespace {

// Repeat counts reach 255, so a long field expands a lot; the decoder is
// linear, so a short field exercises it as well as a long one.
constexpr std::size_t kMaxField = 1024;

// Every byte the decoder hands out, counts expanded; never stops.
std::vector<std::uint8_t> expandAll(const CodecParams& params, std::span<const std::uint8_t> field) {
  std::vector<std::uint8_t> out;
  const bool finished = decodeData(params, field, [&](std::uint8_t byte, unsigned count) {
    FUZZ_CHECK(count >= 1 && count <= 255);
    out.insert(out.end(), count, byte);
    return true;
  });
  FUZZ_CHECK(finished);
  return out;
}

void checkTextSink(const CodecParams& params, std::span<const std::uint8_t> field,
                   const std::vector<std::uint8_t>& expected) {
  TextSink text;
  const bool finished = decodeData(params, field, text);
  // The sink holds a long name's bytes but takes only its capacity.
  if (expected.size() <= std::min(text.capacity, text.bytes.size())) {
    FUZZ_CHECK(finished && !text.overflowed);
    FUZZ_CHECK(text.length == expected.size());
    FUZZ_CHECK(std::equal(expected.begin(), expected.end(), text.bytes.begin()));
  } else {
    FUZZ_CHECK(!finished && text.overflowed && text.length == 0);
  }
}

void checkRecordSink(const CodecParams& params, std::span<const std::uint8_t> field,
                     const std::vector<std::uint8_t>& expected, std::uint8_t writer, std::uint8_t startCount,
                     std::uint8_t startPos) {
  const unsigned accepts = writer & 7;
  const bool leavesFull = (writer & 8) != 0;
  const bool oddCounters = (writer & 16) != 0;

  RecordBuffer record;
  record.resetForReceiving();
  if (oddCounters) {
    record.bufPos = startPos;
    record.bufCount = startCount;
  }
  std::vector<std::uint8_t> written;
  unsigned calls = 0;
  auto writeRecord = [&](RecordBuffer& full) {
    FUZZ_CHECK(full.bufCount == 0);
    if (!oddCounters) FUZZ_CHECK(full.bufPos == kRecordSize);
    ++calls;
    if (accepts != 7 && calls > accepts) return false;
    if (leavesFull) return true;
    written.insert(written.end(), full.data.begin(), full.data.begin() + std::min<std::size_t>(full.bufPos, kRecordSize));
    full.resetForReceiving();
    return true;
  };
  RecordSink<decltype(writeRecord)> sink(record, writeRecord);
  const bool finished = decodeData(params, field, sink);
  if (oddCounters) return;  // only that nothing outside the record is touched

  FUZZ_CHECK(record.bufPos <= kRecordSize);
  FUZZ_CHECK(record.bufPos + record.bufCount == kRecordSize);
  written.insert(written.end(), record.data.begin(), record.data.begin() + record.bufPos);
  FUZZ_CHECK(written.size() <= expected.size());
  FUZZ_CHECK(std::equal(written.begin(), written.end(), expected.begin()));
  if (finished) {
    FUZZ_CHECK(written.size() == expected.size());
  } else {
    FUZZ_CHECK(leavesFull || accepts != 7);
  }
  if (accepts == 7 && !leavesFull) FUZZ_CHECK(finished);
}

void checkDecodePacketData(std::uint8_t quote, std::uint8_t eightBitQuote, std::uint8_t repeat,
                           std::uint8_t fieldLength, std::span<const std::uint8_t> payload) {
  LinkParams link;
  link.recvQuote = quote;
  link.eightBitQuote = eightBitQuote;
  PacketState state;
  state.repeatPrefix = repeat;
  state.pktDataLen = fieldLength;
  PacketData data{};
  std::copy_n(payload.begin(), std::min(payload.size(), data.size()), data.begin());
  const PacketData original = data;

  decodePacketData(link, state, data);
  if (fieldLength == 0) {
    FUZZ_CHECK(state.pktDataLen == 0 && data == original);
    return;
  }
  const std::size_t used = std::min<std::size_t>(fieldLength, kPacketDataSize);
  const std::vector<std::uint8_t> expected =
      expandAll(decodeParamsOf(link, state), {original.data(), used});
  FUZZ_CHECK(state.pktDataLen <= kPacketDataSize);
  FUZZ_CHECK(data[state.pktDataLen] == 0);
  if (expected.size() <= kPacketDataSize) {
    FUZZ_CHECK(state.pktDataLen == expected.size());
    FUZZ_CHECK(std::equal(expected.begin(), expected.end(), data.begin()));
  } else {
    FUZZ_CHECK(state.pktDataLen == 0);
  }
}

void checkRoundTrip(std::uint8_t q, std::uint8_t e, std::uint8_t r, std::uint8_t roomByte,
                    std::span<const std::uint8_t> source) {
  CodecParams params;
  params.quote = prefixFrom(q);
  params.eightBitPrefix = (e & 0x80) ? prefixFrom(e) : 0;
  if (params.eightBitPrefix == params.quote) params.eightBitPrefix = 0;
  params.repeatPrefix = (r & 0x80) ? prefixFrom(r) : 0;
  if (params.repeatPrefix == params.quote || params.repeatPrefix == params.eightBitPrefix) params.repeatPrefix = 0;
  const std::uint8_t room = static_cast<std::uint8_t>(1 + roomByte % 100);  // above kMaxRoom too
  const std::size_t effectiveRoom = std::min<std::size_t>(room, EncodedField::kMaxRoom);

  std::vector<std::uint8_t> decoded;
  std::size_t pos = 0;
  while (pos < source.size()) {
    EncodedField field;
    const std::size_t before = pos;
    const bool complete = encodeData(params, room, source, pos, field);
    FUZZ_CHECK(pos > before && pos <= source.size());
    FUZZ_CHECK(field.length <= effectiveRoom + 4 && field.length <= EncodedField::kCapacity);
    if (complete) {
      FUZZ_CHECK(field.length >= effectiveRoom);
    } else {
      FUZZ_CHECK(pos == source.size());
    }
    const std::vector<std::uint8_t> part = expandAll(params, field.view());
    FUZZ_CHECK(part.size() == pos - before);
    decoded.insert(decoded.end(), part.begin(), part.end());
  }
  FUZZ_CHECK(decoded.size() == source.size());
  FUZZ_CHECK(std::equal(decoded.begin(), decoded.end(), source.begin()));

  // The same through packetData, as file names and replies travel.
  LinkParams link;
  link.sendQuote = link.recvQuote = params.quote;
  link.eightBitQuote = params.eightBitPrefix != 0 ? params.eightBitPrefix : std::uint8_t{'Y'};
  PacketState state;
  state.repeatPrefix = params.repeatPrefix;
  state.maxDataLen = room;
  PacketData data{};
  const std::size_t length = std::min(source.size(), kPacketDataSize);
  std::copy_n(source.begin(), length, data.begin());
  EncodedField reference;
  std::size_t taken = 0;
  encodeData(params, room, {data.data(), length}, taken, reference);
  encodeIntoPacket(link, state, data, length);
  if (length == 0) return;
  FUZZ_CHECK(state.pktDataLen == reference.length);
  FUZZ_CHECK(std::equal(reference.bytes.begin(), reference.bytes.begin() + reference.length, data.begin()));
  decodePacketData(link, state, data);
  FUZZ_CHECK(state.pktDataLen == taken);
  FUZZ_CHECK(data[taken] == 0);
  FUZZ_CHECK(std::equal(source.begin(), source.begin() + taken, data.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 7) return 0;
  const std::uint8_t q = bytes[0];
  const std::uint8_t e = bytes[1];
  const std::uint8_t r = bytes[2];
  const std::uint8_t writer = bytes[3];
  const std::uint8_t room = bytes[4];
  const std::uint8_t fieldLength = bytes[5];
  const std::uint8_t recordPos = bytes[6];
  std::span<const std::uint8_t> payload(bytes + 7, size - 7);
  if (payload.size() > kMaxField) payload = payload.first(kMaxField);

  // Any prefix bytes at all, 0 meaning "not in force" for the 8-bit and repeat prefixes.
  const CodecParams raw{q, e, r};
  const std::vector<std::uint8_t> expected = expandAll(raw, payload);
  checkTextSink(raw, payload, expected);
  checkRecordSink(raw, payload, expected, writer, room, recordPos);

  checkDecodePacketData(q, e, r, fieldLength, payload);
  checkRoundTrip(q, e, r, room, payload);
  return 0;
}
