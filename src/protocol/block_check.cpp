#include "protocol/block_check.h"

#include "protocol/wire.h"

namespace varlin {

std::uint16_t crcOf(std::span<const std::uint8_t> chars) {
  const auto& t = crcByteTables;
  std::uint32_t crc = 0;
  const std::uint8_t* p = chars.data();
  std::size_t left = chars.size();
  // The register is 16 bits wide: XORed into the first two of eight bytes,
  // each of the eight then looked up as though zeros followed it.
  for (; left >= 8; left -= 8, p += 8) {
    const std::uint32_t x = crc ^ (p[0] | (p[1] << 8));
    crc = t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; left > 0; --left, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return static_cast<std::uint16_t>(crc);
}

std::uint16_t checkSumOf(std::span<const std::uint8_t> chars) {
  std::uint16_t sum = 0;
  for (std::uint8_t b : chars) sum = static_cast<std::uint16_t>(sum + b);
  return sum;
}

BlockCheck blockCheckFrom(std::uint8_t checkType, std::uint16_t sum, std::uint16_t crc) {
  BlockCheck check;
  switch (checkLengthOf(checkType)) {
    case 2:
      check.chars = {tochar((sum >> 6) & 63), tochar(sum & 63), 0};
      check.length = 2;
      break;
    case 3:
      check.chars = {tochar((crc >> 12) & 15), tochar((crc >> 6) & 63), tochar(crc & 63)};
      check.length = 3;
      break;
    default:
      check.chars = {tochar(((sum & 255) + ((sum & 192) >> 6)) & 63), 0, 0};
      check.length = 1;
      break;
  }
  return check;
}

BlockCheck blockCheckOf(std::uint8_t checkType, std::span<const std::uint8_t> chars) {
  // Each check needs only one of the two: a long packet is not read twice.
  const bool needsCrc = checkLengthOf(checkType) == 3;
  return blockCheckFrom(checkType, needsCrc ? 0 : checkSumOf(chars), needsCrc ? crcOf(chars) : 0);
}

}  // namespace varlin
