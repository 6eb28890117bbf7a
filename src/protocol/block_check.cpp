#include "protocol/block_check.h"

#include "protocol/wire.h"

namespace varlin {

std::uint16_t crcOf(std::span<const std::uint8_t> chars) {
  std::uint16_t crc = 0;
  for (std::uint8_t b : chars) {
    const std::uint8_t x = static_cast<std::uint8_t>((b ^ crc) & 0xFF);
    crc = static_cast<std::uint16_t>((crc >> 8) ^ crcTableHigh[x >> 4] ^ crcTableLow[x & 0x0F]);
  }
  return crc;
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
  const bool needsCrc = checkLengthOf(checkType) == 3;
  return blockCheckFrom(checkType, checkSumOf(chars), needsCrc ? crcOf(chars) : 0);
}

}  // namespace varlin
