// Received bytes through the line collector and the packet parser.
//
// Input: [check type][options][MARK][EOL] then the bytes off the line.
//   check type: 0 mod 4 keeps the byte itself (mostly out of range), else 1..3
//   options bit 0: take MARK and EOL from the header instead of 1 and 13
//   options bit 1: long packets in use, up to 9024 (bit 2: up to 600)
// The bytes are parsed once as a single line of any length, and once fed
// through PacketLineCollector, parsing each line it completes with the
// parameters and state carried from line to line as in a transfer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "protocol/block_check.h"
#include "protocol/long_packets.h"
#include "protocol/packet_data.h"
#include "protocol/packet_frame.h"
#include "protocol/packet_line.h"
#include "protocol/packet_parse.h"
#include "protocol/packet_state.h"
#include "protocol/wire.h"
#include "settings/link_params.h"

using namespace varlin;

namespace {

// Frames the parsed packet again, in the normal form or the long one; true
// when that is the packet that was on the line and parses to the same fields.
bool reframes(std::span<const std::uint8_t> line, const LinkParams& link, const PacketState& state,
              std::uint8_t type, const PacketData& data, bool asLong) {
  LinkParams out = link;
  out.sendSoh = link.recvSoh;
  out.sendEol = link.recvEol;
  out.sendPadCount = 0;
  const std::size_t x = state.pktDataLen + checkLengthOf(link.blockCheckType);
  if (asLong) {
    // The shortest normal length, so that all but the shortest fields go long.
    out.sendPacketLen = 20;
    if (type != 'D' || link.longPacketsInUse == 0 || x <= 18u) return false;
  } else {
    out.longPacketsInUse = 0;
    if (x + 2 > kMaxLenField) return false;
  }
  PacketState sendState = state;
  OutgoingPacket packet;
  framePacket(out, sendState, type, data, packet);
  FUZZ_CHECK(packet.dataSent == state.pktDataLen);
  FUZZ_CHECK(packet.packetLength == x + (asLong ? 8u : 5u));
  const std::span<const std::uint8_t> withoutEol = packet.packet().first(packet.packetLength - 1u);
  if (std::search(line.begin(), line.end(), withoutEol.begin(), withoutEol.end()) == line.end()) return false;

  LinkParams again = link;
  PacketState againState;
  PacketData againData{};
  const std::optional<std::uint8_t> reparsed = parsePacketLine(packet.packet(), again, againState, againData);
  FUZZ_CHECK(reparsed.has_value());
  FUZZ_CHECK(*reparsed == type);
  FUZZ_CHECK(againState.pktSeq == state.pktSeq);
  FUZZ_CHECK(againState.pktDataLen == state.pktDataLen);
  FUZZ_CHECK(again == link);
  FUZZ_CHECK(std::memcmp(againData.data(), data.data(), state.pktDataLen + 1u) == 0);
  return true;
}

// A packet that verified, framed again with the same parameters, must be
// the packet that was on the line, check characters included, and must parse
// to the same fields.
void checkReframes(std::span<const std::uint8_t> line, const LinkParams& link, const PacketState& state,
                   std::uint8_t type, const PacketData& data) {
  const bool found = reframes(line, link, state, type, data, false) || reframes(line, link, state, type, data, true);
  // A long packet with fewer data than the shortest normal length holds
  // cannot be framed long again.
  const bool shortLong = type == 'D' && link.longPacketsInUse != 0 &&
                         state.pktDataLen + checkLengthOf(link.blockCheckType) <= 18u;
  FUZZ_CHECK(found || shortLong);
}

void parseOne(std::span<const std::uint8_t> line, LinkParams& link, PacketState& state, PacketData& data) {
  const LinkParams before = link;
  const std::optional<std::uint8_t> type = parsePacketLine(line, link, state, data);
  if (!type) {
    // A damaged packet changes none of the parameters, the check type included.
    FUZZ_CHECK(link == before);
    return;
  }
  FUZZ_CHECK(link.blockCheckType >= 1 && link.blockCheckType <= 3);
  if (*type == 'S') FUZZ_CHECK(link.blockCheckType == 1);
  if (*type != 'S' && *type != 'N') FUZZ_CHECK(link.blockCheckType == checkLengthOf(before.blockCheckType));
  LinkParams rest = link;
  rest.blockCheckType = before.blockCheckType;
  FUZZ_CHECK(rest == before);

  FUZZ_CHECK(state.pktSeq <= 0xFF);
  const std::size_t largestX = link.longPacketsInUse != 0 && *type != 'S' && *type != 'I' && *type != 'N'
                                   ? std::max<std::size_t>(link.longPacketsSetting, kMaxLenField - 2)
                                   : kMaxLenField - 2;
  FUZZ_CHECK(state.pktDataLen + link.blockCheckType <= largestX);
  FUZZ_CHECK(data[state.pktDataLen] == 0);
  for (std::size_t i = 0; i < state.pktDataLen; ++i) {
    FUZZ_CHECK(data[i] != link.recvSoh && data[i] != link.recvEol);
  }
  checkReframes(line, link, state, *type, data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 4) return 0;
  const std::span<const std::uint8_t> input(bytes, size);
  LinkParams initial;
  initial.blockCheckType = (input[0] % 4 == 0) ? input[0] : static_cast<std::uint8_t>(input[0] % 4);
  if (input[1] & 1) {
    initial.recvSoh = input[2];
    initial.recvEol = input[3];
  }
  initial.longPacketsSetting = 0;
  if (input[1] & 6) {
    initial.longPacketsSetting = (input[1] & 2) ? 9024 : 600;
    initial.longPacketsInUse = initial.longPacketsSetting;
  }
  const std::span<const std::uint8_t> wire = input.subspan(4);

  {
    LinkParams link = initial;
    PacketState state;
    PacketData data{};
    parseOne(wire, link, state, data);
  }

  LinkParams link = initial;
  PacketState state;
  PacketData data{};
  const std::size_t limit = packetLineLimit(link);
  PacketLineCollector collector(link.recvSoh, link.recvEol, limit);
  std::vector<std::vector<std::uint8_t>> lines;
  // The marks each line after the first is collected under: a parsed
  // Send-Init may change them.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> marksAfter;
  for (const std::uint8_t c : wire) {
    const PacketLineCollector::Fed fed = collector.feed(c);
    const std::span<const std::uint8_t> line = collector.line();
    FUZZ_CHECK(line.size() <= limit);
    if (fed != PacketLineCollector::Fed::LineComplete) {
      // What the length field still asks for never takes the line past its limit.
      FUZZ_CHECK(line.size() + collector.charactersToComplete() <= limit);
      continue;
    }
    FUZZ_CHECK(!line.empty() && line.back() == link.recvEol);
    if (line.size() > 1) FUZZ_CHECK(line.front() == link.recvSoh);
    lines.emplace_back(line.begin(), line.end());
    parseOne(line, link, state, data);
    marksAfter.emplace_back(link.recvSoh, link.recvEol);
    // The packet layer starts every line with a new collector.
    collector = PacketLineCollector(link.recvSoh, link.recvEol, limit);
  }

  // Fed in runs of varying size, as the packet layer feeds it from the
  // ring, the collector completes the same lines.
  PacketLineCollector runs(initial.recvSoh, initial.recvEol, limit);
  std::size_t completed = 0;
  for (std::size_t at = 0, turn = 0; at < wire.size(); ++turn) {
    const std::size_t size = std::min<std::size_t>(1 + (turn * 7 + input[0]) % 37, wire.size() - at);
    const PacketLineCollector::FedRun fed = runs.feed(wire.subspan(at, size), 0xFF);
    FUZZ_CHECK(fed.taken <= size);
    at += fed.taken;
    if (fed.fed != PacketLineCollector::Fed::LineComplete) {
      FUZZ_CHECK(fed.taken == size);
      continue;
    }
    // Taken through the end of line that completed the line, and no further.
    FUZZ_CHECK(fed.taken > 0 && wire[at - 1] == runs.line().back());
    FUZZ_CHECK(completed < lines.size());
    FUZZ_CHECK(std::equal(runs.line().begin(), runs.line().end(), lines[completed].begin(), lines[completed].end()));
    runs.start(marksAfter[completed].first, marksAfter[completed].second, limit);
    ++completed;
  }
  FUZZ_CHECK(completed == lines.size());
  return 0;
}
