#include "protocol/packet_parse.h"

#include <algorithm>

#include "protocol/block_check.h"
#include "protocol/long_packets.h"
#include "protocol/wire.h"

namespace varlin {

namespace {

class LineReader {
 public:
  enum class Took : std::uint8_t { Char, Mark, Bad };

  LineReader(std::span<const std::uint8_t> line, std::uint8_t soh, std::uint8_t eol)
      : line_(line), soh_(soh), eol_(eol) {}

  bool huntMark() {
    while (pos_ < line_.size()) {
      const std::uint8_t c = line_[pos_++];
      if (c == eol_) return false;
      if (c == soh_) return true;
    }
    return false;
  }

  Took take(std::uint8_t& c) {
    if (pos_ >= line_.size()) return Took::Bad;  // a line cut short ends like one without its end
    c = line_[pos_++];
    if (c == eol_) return Took::Bad;
    if (c == soh_) return Took::Mark;
    return Took::Char;
  }

  // The next `count` characters when none is a MARK or an end of line, as
  // a packet's data nearly always is: copied and summed at once. False, and
  // nothing taken, when they are not all there or not all plain. The sum
  // is left alone when the check does not use it.
  bool takePlain(std::size_t count, std::uint8_t* into, std::uint16_t& sum, bool summed) {
    if (count > line_.size() - pos_) return false;
    const std::span<const std::uint8_t> run = line_.subspan(pos_, count);
    std::size_t special = 0;
    for (std::uint8_t c : run) special += (c == soh_) | (c == eol_);
    if (special > 0) return false;
    std::copy(run.begin(), run.end(), into);
    if (summed) sum = static_cast<std::uint16_t>(sum + checkSumOf(run));
    pos_ += count;
    return true;
  }

  std::size_t pos() const { return pos_; }
  // Nothing but the end of line (or nothing at all) follows what was taken.
  bool atEnd() const { return pos_ >= line_.size() || line_[pos_] == eol_; }
  std::span<const std::uint8_t> from(std::size_t start) const { return line_.subspan(start, pos_ - start); }

 private:
  std::span<const std::uint8_t> line_;
  std::uint8_t soh_;
  std::uint8_t eol_;
  std::size_t pos_ = 0;
};

// The parse of one packet from its LEN on; Restart when a MARK came first.
enum class Outcome : std::uint8_t { Good, Bad, Restart };

struct Parsed {
  std::uint8_t type = 0;
  std::uint8_t checkLength = 0;
  std::uint16_t dataLength = 0;
};

Outcome parseFromLen(LineReader& in, const LinkParams& link, PacketState& state, PacketData& data, Parsed& out) {
  const std::size_t lenPos = in.pos();
  std::uint8_t c = 0;
  auto take = [&]() -> Outcome {
    switch (in.take(c)) {
      case LineReader::Took::Char: return Outcome::Good;
      case LineReader::Took::Mark: return Outcome::Restart;
      default: return Outcome::Bad;
    }
  };

  if (Outcome o = take(); o != Outcome::Good) return o;
  std::uint16_t sum = c;
  const unsigned n = unchar(c);

  if (Outcome o = take(); o != Outcome::Good) return o;
  sum = static_cast<std::uint16_t>(sum + c);
  state.pktSeq = unchar(c);

  if (Outcome o = take(); o != Outcome::Good) return o;
  sum = static_cast<std::uint16_t>(sum + c);
  const std::uint8_t type = c;
  unsigned k = checkLengthOf(link.blockCheckType);
  if (type == 'S') {
    k = 1;
  } else if (type == 'N') {
    if (n < 3 || n > 5) return Outcome::Bad;
    k = n - 2;
  }
  unsigned dataLength = 0;
  if (n == 0 && longPacketsInUse(link)) {
    // A long packet: S, I and N never are, and its header has a check of its own.
    if (type == 'S' || type == 'I' || type == 'N') return Outcome::Bad;
    if (Outcome o = take(); o != Outcome::Good) return o;
    const std::uint8_t x1 = c;
    sum = static_cast<std::uint16_t>(sum + c);
    if (Outcome o = take(); o != Outcome::Good) return o;
    const std::uint8_t x2 = c;
    sum = static_cast<std::uint16_t>(sum + c);
    if (Outcome o = take(); o != Outcome::Good) return o;
    if (unchar(c) != unchar(blockCheckFrom(1, sum, 0).chars[0])) return Outcome::Bad;
    sum = static_cast<std::uint16_t>(sum + c);
    if (unchar(x1) > 94 || unchar(x2) > 94) return Outcome::Bad;
    const unsigned x = unchar(x1) * 95u + unchar(x2);
    if (x < k || x > std::min<std::size_t>(link.longPacketsSetting, kMaxLongX)) return Outcome::Bad;
    dataLength = x - k;
  } else {
    if (n < 2 + k || n > kMaxLenField) return Outcome::Bad;
    dataLength = n - 2 - k;
  }

  // A MARK inside restarts the parse there, an end of line ends it: those
  // are judged a character at a time.
  if (!in.takePlain(dataLength, data.data(), sum, k != 3)) {
    for (unsigned i = 0; i < dataLength; ++i) {
      if (Outcome o = take(); o != Outcome::Good) return o;
      data[i] = c;
      sum = static_cast<std::uint16_t>(sum + c);
    }
  }

  const std::uint16_t crc = (k == 3) ? crcOf(in.from(lenPos)) : 0;
  const BlockCheck expected = blockCheckFrom(static_cast<std::uint8_t>(k), sum, crc);
  for (unsigned i = 0; i < k; ++i) {
    if (Outcome o = take(); o != Outcome::Good) return o;
    if (unchar(c) != unchar(expected.chars[i])) return Outcome::Bad;
  }

  // A one-character check cannot tell a packet that a doubled or lost
  // character shifted from a good one (one in 64 pass it), and in a
  // Send-Init that means the two sides settle different prefixes and a
  // file completes damaged. A peer ends its packet where LEN says, so a
  // line that goes on past the check is taken as damaged.
  if (k == 1 && !in.atEnd()) return Outcome::Bad;

  data[dataLength] = 0;
  out = {type, static_cast<std::uint8_t>(k), static_cast<std::uint16_t>(dataLength)};
  return Outcome::Good;
}

}  // namespace

std::optional<std::uint8_t> parsePacketLine(std::span<const std::uint8_t> line, LinkParams& link, PacketState& state,
                                            PacketData& data) {
  LineReader in(line, link.recvSoh, link.recvEol);
  if (!in.huntMark()) return std::nullopt;

  Parsed parsed;
  Outcome outcome;
  do {
    outcome = parseFromLen(in, link, state, data, parsed);
  } while (outcome == Outcome::Restart);
  if (outcome != Outcome::Good) return std::nullopt;

  state.pktDataLen = parsed.dataLength;
  link.blockCheckType = parsed.checkLength;
  return parsed.type;
}

}  // namespace varlin
