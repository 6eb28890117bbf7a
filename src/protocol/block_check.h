#pragma once
// The three block checks of a packet, computed over its LEN, SEQ, TYPE and
// DATA characters as transmitted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varlin {

namespace detail {
// Table entry of one byte for the bit-reflected CRC with polynomial 0x1021.
constexpr std::uint16_t reflectedCrcEntry(std::uint8_t byte) {
  std::uint16_t crc = byte;
  for (int bit = 0; bit < 8; ++bit) {
    crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}
template <unsigned Step>
constexpr std::array<std::uint16_t, 16> crcNibbleTable() {
  std::array<std::uint16_t, 16> table{};
  for (unsigned i = 0; i < 16; ++i) table[i] = reflectedCrcEntry(static_cast<std::uint8_t>(i * Step));
  return table;
}
}  // namespace detail

// Two 16-entry tables instead of one of 256: the low and high nibble of each
// byte are looked up separately.
inline constexpr std::array<std::uint16_t, 16> crcTableLow = detail::crcNibbleTable<1>();
inline constexpr std::array<std::uint16_t, 16> crcTableHigh = detail::crcNibbleTable<16>();

namespace detail {
// The per-byte tables the CRC runs on, made from the two nibble tables: a
// byte's entry is its high nibble's entry XOR its low nibble's. Table k
// gives the CRC of a byte followed by k zero bytes, so eight bytes are
// taken in one step (a long packet's check is over 9,000 characters).
inline constexpr std::size_t kCrcSlices = 8;
constexpr std::array<std::array<std::uint16_t, 256>, kCrcSlices> crcByteTables() {
  std::array<std::array<std::uint16_t, 256>, kCrcSlices> tables{};
  for (unsigned i = 0; i < 256; ++i)
    tables[0][i] = static_cast<std::uint16_t>(crcTableHigh[i >> 4] ^ crcTableLow[i & 0x0F]);
  for (unsigned k = 1; k < kCrcSlices; ++k)
    for (unsigned i = 0; i < 256; ++i)
      tables[k][i] = static_cast<std::uint16_t>((tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF]);
  return tables;
}
}  // namespace detail

inline constexpr std::array<std::array<std::uint16_t, 256>, detail::kCrcSlices> crcByteTables =
    detail::crcByteTables();

// Initial value 0, least significant bit first, no final inversion.
std::uint16_t crcOf(std::span<const std::uint8_t> chars);
// The 16-bit sum that check types 1 and 2 are made from.
std::uint16_t checkSumOf(std::span<const std::uint8_t> chars);

// Check types other than 2 and 3 are treated as type 1, so a stray value can
// never make a check longer than the packet has room for.
constexpr std::uint8_t checkLengthOf(std::uint8_t checkType) {
  return (checkType == 2 || checkType == 3) ? checkType : 1;
}

struct BlockCheck {
  std::array<std::uint8_t, 3> chars{};
  std::uint8_t length = 0;
};

// The check characters from the sum and the CRC of the same characters; the
// parser sums as it goes and asks for the CRC only when it needs one.
BlockCheck blockCheckFrom(std::uint8_t checkType, std::uint16_t sum, std::uint16_t crc);
BlockCheck blockCheckOf(std::uint8_t checkType, std::span<const std::uint8_t> chars);

}  // namespace varlin
