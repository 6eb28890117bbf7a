// applyInitParams on any field list, from any settings SET can make: the
// values in force stay in the ranges the exchange allows, and maxDataLen
// stays at least 8 and within what an encoded field can hold.
//
// Input: [packet length][timeout][pad count][pad char][eol][quotes][8-bit
// prefix][block check setting][field count] then the other side's fields.
// Bit 6 of the block check byte offers long packets, of a length taken from
// the packet length byte.
// The first bytes are mapped into SET's ranges; the field count is any
// length, fields past the input's end are missing.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "fuzz_prefixes.h"
#include "protocol/codec.h"
#include "protocol/packet_state.h"
#include "protocol/send_init.h"
#include "protocol/wire.h"
#include "settings/link_params.h"

using namespace varlin;

namespace {

constexpr bool validPrefix(std::uint8_t c) { return (c >= 33 && c <= 62) || (c >= 96 && c <= 126); }

void checkInForce(const LinkParams& link, const PacketState& state) {
  FUZZ_CHECK(link.sendPacketLen >= 20 && link.sendPacketLen <= 94);
  FUZZ_CHECK(link.sendPadChar <= 31 || link.sendPadChar == 127);
  FUZZ_CHECK(link.sendEol <= 31);
  FUZZ_CHECK(link.recvQuote >= 32 && link.recvQuote <= 126);
  const std::uint8_t q = link.eightBitQuote;
  FUZZ_CHECK(q == 'Y' || q == 'N' || (validPrefix(q) && q != link.sendQuote && q != link.recvQuote));
  FUZZ_CHECK(link.blockCheckType >= 1 && link.blockCheckType <= 3);
  FUZZ_CHECK(link.blockCheckType == 1 || link.blockCheckType == link.blockCheckSetting);
  FUZZ_CHECK(state.repeatPrefix == 0 || state.repeatPrefix == '~');
  if (state.repeatPrefix != 0)
    FUZZ_CHECK(link.recvQuote != '~' && link.sendQuote != '~' && link.eightBitQuote != '~');
  FUZZ_CHECK(state.maxDataLen >= 8 && state.maxDataLen <= kMaxLenField);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 9) return 0;
  LinkParams link;
  // SET's ranges, with each default likely, since only defaults are replaced.
  auto orDefault = [](std::uint8_t b, unsigned low, unsigned high, std::uint8_t fallback) {
    return (b & 1) ? fallback : static_cast<std::uint8_t>(low + (b >> 1) % (high - low + 1));
  };
  link.sendPacketLen = orDefault(bytes[0], 20, 94, 80);
  link.sendTimeout = orDefault(bytes[1], 0, 94, 8);
  link.recvTimeout = static_cast<std::uint8_t>(bytes[1] % 95);
  link.sendPadCount = orDefault(bytes[2], 0, 99, 0);
  link.sendPadChar = (bytes[3] & 1) ? 0 : ((bytes[3] >> 1) < 32 ? bytes[3] >> 1 : 127);
  link.sendEol = orDefault(bytes[4], 0, 31, 13);
  link.sendQuote = orDefault(bytes[5], 33, 126, '#');
  link.recvQuote = orDefault(static_cast<std::uint8_t>(bytes[5] >> 4), 33, 126, '#');
  switch (bytes[6] % 4) {
    case 0: link.eightBitQuote = 'Y'; break;
    case 1: link.eightBitQuote = 'N'; break;
    case 2: link.eightBitQuote = '&'; break;
    default: link.eightBitQuote = prefixFrom(bytes[6]); break;
  }
  link.blockCheckSetting = link.blockCheckType = static_cast<std::uint8_t>(1 + bytes[7] % 3);
  link.longPacketsSetting = (bytes[7] & 0x40) ? static_cast<std::uint16_t>(95 + bytes[0] * 35) : 0;
  link.windowSetting = (bytes[7] & 0x20) ? static_cast<std::uint8_t>(1 + bytes[1] % kMaxWindow) : 1;
  PacketState state;
  state.repeatPrefix = (bytes[7] & 0x80) ? '~' : 0;

  std::span<const std::uint8_t> fields(bytes + 9, size - 9);
  if (fields.size() > bytes[8]) fields = fields.first(bytes[8]);
  // The other side's block, then a second exchange with the same block,
  // as a server sees from one client after another.
  for (int exchange = 0; exchange < 2; ++exchange) {
    applyInitParams(fields, link, state);
    updateMaxDataLen(link, state);
    checkInForce(link, state);
    // Long packets and a window only when offered, and never more than
    // this side takes.
    FUZZ_CHECK(link.longPacketsInUse <= link.longPacketsSetting);
    FUZZ_CHECK(link.windowInUse >= 1 && link.windowInUse <= link.windowSetting);
  }
  // What this side builds from there goes back through the same rules: a
  // peer offering the same settles the same length.
  std::uint8_t ours[kExtendedInitParamCount];
  const std::size_t count = buildInitParams(link, state, ours);
  FUZZ_CHECK(count == (transferExtensionOn(link) ? kExtendedInitParamCount : kInitParamCount));
  LinkParams peer;
  peer.longPacketsSetting = link.longPacketsSetting;
  peer.windowSetting = link.windowSetting;
  PacketState peerState;
  applyInitParams(std::span(ours, count), peer, peerState);
  updateMaxDataLen(peer, peerState);
  checkInForce(peer, peerState);
  FUZZ_CHECK(peer.longPacketsInUse == link.longPacketsSetting);
  FUZZ_CHECK(peer.windowInUse == link.windowSetting);
  return 0;
}
