// encodeFromRecords over a file cut into records, each field decoded again:
// the fields put together give back the file, under every prefix setting.
//
// Input: [quote][8-bit prefix][repeat prefix][room][record lengths seed] then
// the file. The prefix bytes are mapped onto prefixes a link can settle on;
// each of the four settings (8-bit prefix and repeat counts on or off) is
// run. Records are 128 bytes as a file gives them, except that the seed may
// make some short, as the last record of a file is.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_prefixes.h"
#include "protocol/codec.h"

using namespace varlin;

namespace {

constexpr std::size_t kMaxFile = 4096;

void roundTrip(const CodecParams& params, std::uint8_t room, std::uint8_t lengthSeed,
               std::span<const std::uint8_t> file) {
  std::size_t offered = 0;
  unsigned recordNumber = 0;
  auto nextRecord = [&](RecordBuffer& record) {
    if (offered >= file.size()) return false;
    std::size_t length = std::min(kRecordSize, file.size() - offered);
    // Now and then a short record, as a file that ends there gives.
    if (((lengthSeed >> (recordNumber++ % 8)) & 1) != 0) length = std::max<std::size_t>(1, length / 2);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offered), length, record.data.begin());
    record.bufPos = 0;
    record.bufCount = static_cast<std::uint16_t>(length);
    offered += length;
    return true;
  };
  RecordBuffer record;  // empty: the first call loads a record
  std::vector<std::uint8_t> decoded;
  const std::size_t effectiveRoom = std::min<std::size_t>(room, EncodedField::kMaxRoom);
  for (std::size_t fields = 0;; ++fields) {
    FUZZ_CHECK(fields <= file.size() + 1);  // every field takes at least one byte
    EncodedField field;
    const std::uint8_t length = encodeFromRecords(params, room, record, nextRecord, field);
    if (length == 0) break;
    FUZZ_CHECK(length == field.length);
    FUZZ_CHECK(field.length <= effectiveRoom + 4 && field.length <= EncodedField::kCapacity);
    const bool finished = decodeData(params, field.view(), [&](std::uint8_t byte, unsigned count) {
      FUZZ_CHECK(count >= 1 && count <= kMaxRepeatCount);
      decoded.insert(decoded.end(), count, byte);
      return true;
    });
    FUZZ_CHECK(finished);
    // A field short of its room is the file's last.
    if (field.length < effectiveRoom) FUZZ_CHECK(offered == file.size() && record.bufCount == 0);
  }
  FUZZ_CHECK(offered == file.size());
  FUZZ_CHECK(decoded.size() == file.size());
  FUZZ_CHECK(std::equal(decoded.begin(), decoded.end(), file.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t quote = prefixFrom(bytes[0]);
  std::uint8_t eightBit = prefixFrom(bytes[1]);
  if (eightBit == quote) eightBit = quote == '&' ? '\'' : '&';
  std::uint8_t repeat = prefixFrom(bytes[2]);
  while (repeat == quote || repeat == eightBit) repeat = prefixFrom(static_cast<std::uint8_t>(repeat + 1));
  // Room as maxDataLen can be: 8 (packet length 20, every prefix) to 87,
  // and past kMaxRoom as well, which counts as kMaxRoom.
  const std::uint8_t room = static_cast<std::uint8_t>(1 + bytes[3] % 100);
  const std::uint8_t lengthSeed = bytes[4];
  std::span<const std::uint8_t> file(bytes + 5, size - 5);
  if (file.size() > kMaxFile) file = file.first(kMaxFile);
  for (int setting = 0; setting < 4; ++setting) {
    CodecParams params;
    params.quote = quote;
    params.eightBitPrefix = (setting & 1) ? eightBit : 0;
    params.repeatPrefix = (setting & 2) ? repeat : 0;
    roundTrip(params, room, lengthSeed, file);
  }
  return 0;
}
