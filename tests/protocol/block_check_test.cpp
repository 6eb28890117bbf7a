#include "protocol/block_check.h"

#include <gtest/gtest.h>

#include <random>

#include "bytes.h"

namespace varlin {
namespace {

using test::bytes;

// Bit by bit, as the polynomial defines it: the tables must agree with this.
std::uint16_t bitwiseCrc(const test::Bytes& data) {
  std::uint16_t crc = 0;
  for (std::uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

TEST(Crc, CheckValueOfTheNineDigits) { EXPECT_EQ(crcOf(bytes("123456789")), 0x2189); }

TEST(Crc, FirstTableEntries) {
  EXPECT_EQ(crcTableLow[0], 0x0000);
  EXPECT_EQ(crcTableLow[1], 0x1189);
  EXPECT_EQ(crcTableLow[2], 0x2312);
  EXPECT_EQ(crcTableLow[3], 0x329B);
  EXPECT_EQ(crcTableHigh[0], 0x0000);
  EXPECT_EQ(crcTableHigh[1], 0x1081);
  EXPECT_EQ(crcTableHigh[2], 0x2102);
  EXPECT_EQ(crcTableHigh[3], 0x3183);
}

TEST(Crc, TablesAgreeWithTheBitwiseDefinition) {
  std::mt19937 rng(7);
  for (int len : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 94, 500, 9027}) {
    test::Bytes data(len);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    EXPECT_EQ(crcOf(data), bitwiseCrc(data)) << "length " << len;
    // A check starts at the LEN character, anywhere in the line.
    for (std::size_t from : {1u, 3u}) {
      if (data.size() > from) {
        EXPECT_EQ(crcOf(std::span(data).subspan(from)), bitwiseCrc(test::Bytes(data.begin() + from, data.end())))
            << "length " << len << " from " << from;
      }
    }
  }
}

// Table k holds the CRC of a byte followed by k zero bytes: the eight-byte
// step depends on nothing else.
TEST(Crc, ByteTablesAreTheCrcsOfAByteAndZeros) {
  for (unsigned k = 0; k < crcByteTables.size(); ++k)
    for (unsigned i = 0; i < 256; ++i) {
      test::Bytes run(k + 1, 0);
      run[0] = static_cast<std::uint8_t>(i);
      ASSERT_EQ(crcByteTables[k][i], bitwiseCrc(run)) << "table " << k << " byte " << i;
    }
}

struct KnownCheck {
  const char* what;
  std::uint8_t type;
  const char* chars;  // LEN SEQ TYPE DATA
  const char* check;
};

// Worked by hand from the formulas.
// "# Y": s = 35 + 32 + 89 = 156; type 1: 156 + (128 / 64) = 158, AND 63 = 30 -> '>'.
// "& Y": s = 159; type 2: 159 / 64 = 2 -> '"', 159 AND 63 = 31 -> '?'.
// "%%DAB": s = 37 + 37 + 68 + 65 + 66 = 273; low byte 17, bits 6-7 clear -> '1'.
// "&%DAB": s = 274; type 2: 274 / 64 = 4 -> '$', 274 AND 63 = 18 -> '2'.
const KnownCheck kKnownChecks[] = {
    {"ack, checksum", 1, "# Y", ">"},
    {"ack, two-character", 2, "& Y", "\"?"},
    {"sum above 255", 1, "%%DAB", "1"},
    {"two-character over 12 bits", 2, "&%DAB", "$2"},
};

TEST(BlockCheck, KnownPackets) {
  for (const auto& k : kKnownChecks) {
    const BlockCheck check = blockCheckOf(k.type, bytes(k.chars));
    EXPECT_EQ(std::string(check.chars.begin(), check.chars.begin() + check.length), k.check) << k.what;
  }
}

TEST(BlockCheck, CrcCharactersSplitFourSixSix) {
  const auto chars = bytes("'%DAB");
  const std::uint16_t crc = bitwiseCrc(chars);
  const BlockCheck check = blockCheckOf(3, chars);
  ASSERT_EQ(check.length, 3);
  EXPECT_EQ(check.chars[0] - 32, crc >> 12);
  EXPECT_EQ(check.chars[1] - 32, (crc >> 6) & 63);
  EXPECT_EQ(check.chars[2] - 32, crc & 63);
}

TEST(BlockCheck, StrayTypeIsTreatedAsOneCharacter) {
  EXPECT_EQ(checkLengthOf(0), 1);
  EXPECT_EQ(checkLengthOf(7), 1);
  EXPECT_EQ(blockCheckOf(0, bytes("# Y")).chars[0], '>');
}

}  // namespace
}  // namespace varlin
