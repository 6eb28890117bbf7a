#pragma once
// Collection of one received line: from the first MARK through the end of
// line, within the limit.
//
// The caller reads characters with readCharTimed (bit 7 already treated) and
// feeds them here until a line is complete; the handshake wait, the debug
// display and the interrupt tests (judgeLineEnd) stay with the caller.
//
// The limit (97 characters, more while long packets are in use) counts from
// the first MARK of the line. Characters
// before it can never take part in a packet, so they are counted but not
// kept; pad characters the other side sends ahead of a full-length packet
// therefore never push it over the limit.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "protocol/wire.h"

namespace varlin {

class PacketLineCollector {
 public:
  enum class Fed : std::uint8_t { Pending, LineComplete };

  // `limit`: the characters kept from the MARK through the end of line,
  // never fewer than a normal packet takes.
  PacketLineCollector(std::uint8_t recvSoh, std::uint8_t recvEol, std::size_t limit = kMaxPacketChars) {
    start(recvSoh, recvEol, limit);
  }

  // Starts an empty line.
  void reset() {
    length_ = 0;
    skipped_ = 0;
  }
  // The same under new settings; the buffer is reused as it stands.
  void start(std::uint8_t recvSoh, std::uint8_t recvEol, std::size_t limit = kMaxPacketChars) {
    soh_ = recvSoh;
    eol_ = recvEol;
    limit_ = std::clamp(limit, kMaxPacketChars, kMaxLongPacketChars);
    reset();
  }

  Fed feed(std::uint8_t c);
  // Feeds the characters of `run` in turn, each masked with `mask` (0x7F
  // when bit 7 is noise), until a line completes: `taken` is all of them,
  // or those through the end of line that completed it.
  struct FedRun {
    std::size_t taken;
    Fed fed;
  };
  FedRun feed(std::span<const std::uint8_t> run, std::uint8_t mask);

  // How many more characters the line takes by its length field, through
  // the end of line; 0 while that is not known (no length field yet, or one
  // that makes no sense, or a line already past it).
  std::size_t charactersToComplete() const;

  // From the first MARK through the end of line; the end of line alone when
  // the line held no MARK.
  std::span<const std::uint8_t> line() const { return {buf_.data(), length_}; }
  // Characters that stood before the first MARK (saturating).
  std::uint32_t skippedBeforeMark() const { return skipped_; }

 private:
  std::uint8_t soh_ = 1;
  std::uint8_t eol_ = 13;
  std::size_t limit_ = kMaxPacketChars;
  std::array<std::uint8_t, kMaxLongPacketChars> buf_{};
  std::size_t length_ = 0;
  std::uint32_t skipped_ = 0;
};

}  // namespace varlin
