/*
 * Writes this side's parameter characters and settles the link's values from the other side's. A
 * sender builds its block, hands the fields of the ACK to applyInitParams, then calls
 * updateMaxDataLen, which needs the length, check type and prefixes just settled. The results stay
 * in the caller's LinkParams and PacketState: the recv values are announced and the send values
 * set from the answer, except that sendQuote is announced and recvQuote set.
 */
#include "protocol/send_init.h"

#include <algorithm>

#include "protocol/codec.h"
#include "protocol/wire.h"

namespace varlin {

namespace {

// These defaults also serve as marks: applyInitParams takes the other side's length, time-out,
// end-of-line and quote only while this side's value still equals its default.
constexpr std::uint8_t kDefaultPacketLen = 80;
constexpr std::uint8_t kDefaultTimeout = 8;
constexpr std::uint8_t kDefaultEol = 13;
constexpr std::uint8_t kDefaultQuote = '#';

// The ranges leave out the capital letters, so 'Y' and 'N', which are answers in the eight-bit
// field, can't be taken for prefixes.
constexpr bool validPrefixChar(std::uint8_t c) { return (c >= 33 && c <= 62) || (c >= 96 && c <= 126); }

std::uint8_t withoutTheRepeatTerm(const LinkParams& link) {
  int len = link.sendPacketLen - 6 - link.blockCheckType;
  if (eightBitInForce(link.eightBitQuote)) len -= 1;
  return static_cast<std::uint8_t>(len);
}

std::size_t buildBlock(const LinkParams& link, const PacketState& state, std::span<std::uint8_t> out,
                       bool extended) {
  if (out.size() < (extended ? kExtendedInitParamCount : kInitParamCount)) return 0;
  out[0] = tochar(link.recvPacketLen);
  out[1] = tochar(link.recvTimeout);
  out[2] = tochar(link.recvPadCount);
  // Adding 64 modulo 128 makes a control character printable and is its own inverse: 0 goes as '@'
  // (64) and 127 as '?' (63). applyInitParams undoes it with the same sum.
  out[3] = static_cast<std::uint8_t>((link.recvPadChar + 64) & 127);
  out[4] = tochar(link.recvEol);
  out[5] = link.sendQuote;
  out[6] = link.eightBitQuote;
  out[7] = static_cast<std::uint8_t>('0' + link.blockCheckType);
  out[8] = state.repeatPrefix != 0 ? state.repeatPrefix : std::uint8_t{' '};
  if (!extended) return kInitParamCount;
  const std::uint16_t longX = link.longPacketsSetting;
  const std::uint8_t window = std::clamp<std::uint8_t>(link.windowSetting, 1, kMaxWindow);
  out[9] = tochar(static_cast<std::uint8_t>((longX != 0 ? kCapasLongPackets : 0) | (window > 1 ? kCapasWindow : 0)));
  out[10] = tochar(window);
  // X goes as two base-95 digits, each made printable: 500 is 5 * 95 + 25, so the digits are 5 and
  // 25.
  out[11] = longX != 0 ? tochar(static_cast<std::uint8_t>(longX / 95)) : std::uint8_t{' '};
  out[12] = longX != 0 ? tochar(static_cast<std::uint8_t>(longX % 95)) : std::uint8_t{' '};
  return kExtendedInitParamCount;
}

}  // namespace

std::size_t buildInitParams(const LinkParams& link, const PacketState& state, std::span<std::uint8_t> out) {
  return buildBlock(link, state, out, transferExtensionOn(link));
}

std::size_t buildInitAnswer(const LinkParams& link, const PacketState& state, std::span<std::uint8_t> out,
                            std::size_t theirCount) {
  return buildBlock(link, state, out, transferExtensionOn(link) && theirCount > kInitParamCount);
}

namespace {

// What the other side's extension fields offer.
struct PeerCapabilities {
  bool longPackets = false;
  bool window = false;
  std::uint8_t windowSize = 1;
  std::uint16_t longX = kDefaultLongX;
};

PeerCapabilities readCapabilities(std::span<const std::uint8_t> fields) {
  PeerCapabilities peer;
  if (fields.size() <= kInitParamCount) return peer;
  // A control character in CAPAS unchars to a large value: it offers nothing.
  auto capas = [&](std::size_t i) -> std::uint8_t {
    const std::uint8_t v = unchar(fields[i]);
    return v < 64 ? v : 0;
  };
  std::size_t i = kInitParamCount;
  peer.longPackets = (capas(i) & kCapasLongPackets) != 0;
  peer.window = (capas(i) & kCapasWindow) != 0;
  while ((capas(i) & kCapasMore) && i + 1 < fields.size()) ++i;
  // After the last CAPAS character: WINDO, then MAXLX1 and MAXLX2. A WINDO
  // out of range counts as the nearest size there is.
  if (i + 1 < fields.size())
    peer.windowSize = static_cast<std::uint8_t>(std::clamp(static_cast<int>(fields[i + 1]) - 32, 1, int{kMaxWindow}));
  const std::size_t maxlx = i + 2;
  if (maxlx + 1 < fields.size()) {
    const unsigned x1 = unchar(fields[maxlx]);
    const unsigned x2 = unchar(fields[maxlx + 1]);
    // A control character unchars to more than 94, and two zeros state no length: either way
    // kDefaultLongX stays.
    if (x1 < 95 && x2 < 95 && x1 * 95 + x2 > 0) peer.longX = static_cast<std::uint16_t>(x1 * 95 + x2);
  }
  return peer;
}

// A capability is in use only when both sides offer it.
void settleExtension(std::span<const std::uint8_t> fields, LinkParams& link) {
  // Reset first, so that a value from an earlier exchange can't outlive one in which a side
  // doesn't offer the capability.
  link.longPacketsInUse = 0;
  link.windowInUse = 1;
  link.transferSettled = transferExtensionOn(link) ? 1 : 0;
  if (!transferExtensionOn(link)) return;
  const PeerCapabilities peer = readCapabilities(fields);
  if (link.longPacketsSetting != 0 && peer.longPackets)
    link.longPacketsInUse = std::min<std::uint16_t>({peer.longX, link.longPacketsSetting,
                                                     static_cast<std::uint16_t>(kMaxLongX)});
  if (link.windowSetting > 1 && peer.window)
    link.windowInUse = std::min({peer.windowSize, link.windowSetting, kMaxWindow});
}

}  // namespace

// This side's 'N' stands. With 'Y' it follows the other side, so '&' gives '&'. With a character
// of its own, the other side must send 'Y' or the same character: '&' against '%' gives 'N'.
void negotiateEightBit(LinkParams& link, std::uint8_t theirs) {
  const std::uint8_t ours = link.eightBitQuote;
  // A prefix equal to either control quote would make the data ambiguous, so it is given up.
  auto unlessAQuote = [&](std::uint8_t c) {
    return (c == link.sendQuote || c == link.recvQuote) ? std::uint8_t{'N'} : c;
  };
  if (ours == 'N') return;

  std::uint8_t candidate;
  if (ours == 'Y') {
    candidate = theirs;
  } else {
    candidate = (theirs == 'Y' || theirs == ours) ? ours : std::uint8_t{'N'};
  }

  if (candidate == 'Y' || candidate == 'N') {
    link.eightBitQuote = candidate;
  } else if (validPrefixChar(candidate)) {
    link.eightBitQuote = unlessAQuote(candidate);
  } else {
    link.eightBitQuote = unlessAQuote('Y');
  }
}

void applyInitParams(std::span<const std::uint8_t> fields, LinkParams& link, PacketState& state) {
  auto present = [&](std::size_t i) { return fields.size() > i; };

  if (!present(0)) {
    link.sendPacketLen = kDefaultPacketLen;
  } else if (link.sendPacketLen == kDefaultPacketLen) {
    // Read as signed, a control character lands on the low limit: 10 unchars to 234, which reads
    // as -22 and gives 20, not 94.
    const int len = static_cast<std::int8_t>(unchar(fields[0]));
    link.sendPacketLen = static_cast<std::uint8_t>(len < 20 ? 20 : len > 94 ? 94 : len);
  }

  if (!present(1)) {
    link.sendTimeout = kDefaultTimeout;
  } else if (link.sendTimeout == kDefaultTimeout) {
    std::uint8_t t = unchar(fields[1]);
    // Equal time-outs would have both sides stop waiting and send again together; 8 against 8
    // becomes 13.
    if (t == link.recvTimeout) t = static_cast<std::uint8_t>(t + 5);
    link.sendTimeout = t;
  }

  if (!present(2)) {
    link.sendPadCount = 0;
  } else if (link.sendPadCount == 0) {
    link.sendPadCount = unchar(fields[2]);
  }

  if (!present(3)) {
    link.sendPadChar = 0;
  } else if (link.sendPadChar == 0) {
    const std::uint8_t c = static_cast<std::uint8_t>((fields[3] + 64) & 127);
    link.sendPadChar = (c <= 31 || c == 127) ? c : 0;
  }

  if (!present(4)) {
    link.sendEol = kDefaultEol;
  } else if (link.sendEol == kDefaultEol) {
    const std::uint8_t e = unchar(fields[4]);
    link.sendEol = e <= 31 ? e : kDefaultEol;
  }

  if (!present(5)) {
    link.recvQuote = kDefaultQuote;
  } else if (link.recvQuote == kDefaultQuote) {
    const std::uint8_t q = fields[5];
    link.recvQuote = (q >= 32 && q <= 126) ? q : kDefaultQuote;
  }

  if (!present(6)) {
    link.eightBitQuote = 'Y';
  } else {
    negotiateEightBit(link, fields[6]);
  }

  link.blockCheckType = 1;
  if (present(7)) {
    link.blockCheckType = link.blockCheckSetting;
    const std::uint8_t f = fields[7];
    const std::uint8_t k = (f >= '1' && f <= '3') ? static_cast<std::uint8_t>(f - '0') : 1;
    // Both sides must name the same type, or the one-character check is used: a setting of 3
    // against '3' gives 3, against '2' gives 1.
    if (k != link.blockCheckType) link.blockCheckType = 1;
  }

  state.repeatPrefix = 0;
  // Tested only once recvQuote and the eight-bit prefix are settled, because '~' can serve one
  // purpose at a time; a clash leaves the repeat prefix off.
  if (present(8) && fields[8] == '~' && link.recvQuote != '~' && link.sendQuote != '~' &&
      link.eightBitQuote != '~') {
    state.repeatPrefix = '~';
  }

  settleExtension(fields, link);
}

// To be called again whenever one of its inputs changes. With length 94, check type 1 and both
// prefixes in force: 94 - 6 - 1 - 1 - 2 = 84.
void updateMaxDataLen(const LinkParams& link, PacketState& state) {
  int len = withoutTheRepeatTerm(link);
  if (state.repeatPrefix != 0) len -= 2;
  state.maxDataLen = static_cast<std::uint8_t>(len);
}

std::uint8_t startupMaxDataLen(const LinkParams& link) { return withoutTheRepeatTerm(link); }

}  // namespace varlin
