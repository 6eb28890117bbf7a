#pragma once
// The character encodings of the packet protocol and the sizes that follow
// from its one-character length field.

#include <cstddef>
#include <cstdint>

namespace varlin {

// Makes a number 0..94 printable.
constexpr std::uint8_t tochar(std::uint8_t x) { return static_cast<std::uint8_t>(x + 32); }
// The inverse of tochar, in 8 bits: a control character wraps to a large value,
// which the length and count tests then reject.
constexpr std::uint8_t unchar(std::uint8_t c) { return static_cast<std::uint8_t>(c - 32); }
// Only the Send-Init pad-character field is sent this way.
constexpr std::uint8_t ctl(std::uint8_t x) { return static_cast<std::uint8_t>(x ^ 64); }

// Sequence numbers run modulo 64.
constexpr std::uint16_t nextSeq(std::uint16_t seq) { return (seq + 1) % 64; }
constexpr std::uint16_t previousSeq(std::uint16_t seq) { return (seq + 63) % 64; }
// How many sequence numbers `to` lies after `from`.
constexpr std::uint16_t seqDistance(std::uint16_t from, std::uint16_t to) { return (to + 64 - from) % 64; }

// Attempts at one packet: 16 for the Send-Init exchange, 5 for the rest.
inline constexpr std::uint8_t kMaxInitTries = 16;
inline constexpr std::uint8_t kMaxTries = 5;

// LEN counts SEQ, TYPE, DATA and CHECK; "~" is its largest value.
inline constexpr std::size_t kMaxLenField = 94;
// MARK, LEN, the 94 characters LEN counts, EOL.
inline constexpr std::size_t kMaxPacketChars = kMaxLenField + 3;
// The decoded text a packet carries (names, replies, error texts).
inline constexpr std::size_t kPacketDataSize = 128;
// A file name as Linux has it (SET NAMES LITERAL) decodes into this many.
inline constexpr std::size_t kMaxNameLength = 255;

// Long packets: LEN is a blank and two more characters count X, the data and
// block check after the header check. 95 * 95 - 1 would fit; 9024 is agreed.
inline constexpr std::size_t kMaxLongX = 9024;
// Under the one-character check a longer packet lets too much damage through.
inline constexpr std::size_t kMaxLongXUnderSum = 500;
// MARK, LEN, SEQ, TYPE, LENX1, LENX2, HCHECK before the X characters; EOL after.
inline constexpr std::size_t kLongHeaderChars = 7;
inline constexpr std::size_t kMaxLongPacketChars = kLongHeaderChars + kMaxLongX + 1;

// The most Data packets a sliding window holds unacknowledged: under half
// of the 64 sequence numbers, so that a packet of the window before is never
// taken for one of this window.
inline constexpr std::uint8_t kMaxWindow = 31;

}  // namespace varlin
