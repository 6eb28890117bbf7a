#include "protocol/codec.h"

#include <optional>

#include "protocol/wire.h"

namespace varlin {

namespace {

// One byte with its 8-bit and control prefixes.
inline void putByte(const CodecParams& p, std::uint8_t b, std::uint8_t*& out) {
  // Most bytes of text need no prefix; an absent prefix is 0 and never matches here.
  if (b >= 32 && b < 127 && b != p.quote && b != p.eightBitPrefix && b != p.repeatPrefix) {
    *out++ = b;
    return;
  }
  if (p.eightBitPrefix != 0 && (b & 0x80)) {
    *out++ = p.eightBitPrefix;
    b &= 0x7F;
  }
  const std::uint8_t high = b & 0x80;
  const std::uint8_t c = b & 0x7F;
  if (c < 32 || c == 127) {
    *out++ = p.quote;
    *out++ = static_cast<std::uint8_t>((c ^ 64) | high);
  } else if (c == p.quote || (p.eightBitPrefix != 0 && c == p.eightBitPrefix) ||
             (p.repeatPrefix != 0 && c == p.repeatPrefix)) {
    *out++ = p.quote;
    *out++ = b;
  } else {
    *out++ = b;
  }
}

// Each byte's characters under one set of prefixes, worked out once with
// putByte: a table look costs the same for every byte, where putByte's
// tests go one way for one byte and another for the next.
struct ByteCodes {
  // A byte takes three characters at most; an entry is one word wide.
  static constexpr std::size_t kMostChars = 3;
  static constexpr std::size_t kWidth = 4;
  CodecParams params;
  std::array<std::array<std::uint8_t, kWidth>, 256> chars{};
  std::array<std::uint8_t, 256> length{};

  explicit ByteCodes(const CodecParams& p) : params(p) {
    for (unsigned b = 0; b < 256; ++b) {
      std::uint8_t* out = chars[b].data();
      putByte(p, static_cast<std::uint8_t>(b), out);
      length[b] = static_cast<std::uint8_t>(out - chars[b].data());
    }
  }
};

// A transfer encodes under the same prefixes from start to end.
const ByteCodes& byteCodesFor(const CodecParams& params) {
  thread_local std::optional<ByteCodes> codes;
  if (!codes || codes->params != params) codes.emplace(params);
  return *codes;
}

}  // namespace

DecodeTables::DecodeTables(const CodecParams& p) : params(p) {
  // decodeOne's order: the repeat prefix first, then the 8-bit one, then
  // the control prefix, so a prefix that doubles as another is taken as the
  // first of them.
  for (unsigned c = 0; c < 256; ++c) {
    if ((p.repeatPrefix != 0 && c == p.repeatPrefix) || (p.eightBitPrefix != 0 && c == p.eightBitPrefix))
      kind[c] = kOtherPrefix;
    else if (c == p.quote)
      kind[c] = kControlPrefix;
    const std::uint8_t low = c & 0x7F;
    const bool literal = low == p.quote || (p.eightBitPrefix != 0 && low == p.eightBitPrefix) ||
                         (p.repeatPrefix != 0 && low == p.repeatPrefix);
    quoted[c] = static_cast<std::uint8_t>((c & 0x80) | (literal ? low : low ^ 64));
  }
}

const DecodeTables& decodeTablesFor(const CodecParams& params) {
  thread_local std::optional<DecodeTables> tables;
  if (!tables || tables->params != params) tables.emplace(params);
  return *tables;
}

bool encodeData(const CodecParams& paramsIn, std::size_t room, std::span<const std::uint8_t> source,
                std::size_t& posInOut, EncodedField& field) {
  // Locals, so that writes into the field cannot be taken to alter them.
  const CodecParams params = paramsIn;
  std::size_t pos = posInOut;
  if (room > EncodedField::kMaxRoom) room = EncodedField::kMaxRoom;
  std::uint8_t* const begin = field.bytes.data();
  std::uint8_t* out = begin + field.length;
  std::uint8_t* const limit = begin + room;
  std::uint8_t* const end = begin + EncodedField::kCapacity;
  const ByteCodes& codes = byteCodesFor(params);
  // A whole table entry is stored where it fits: one store, whatever its length.
  auto put = [&](std::uint8_t b) {
    const std::uint8_t n = codes.length[b];
    if (out + ByteCodes::kWidth <= end)
      std::memcpy(out, codes.chars[b].data(), ByteCodes::kWidth);
    else
      std::memcpy(out, codes.chars[b].data(), n);
    out += n;
  };
  // The same where the field is known to have room for the whole entry.
  auto putWhole = [&](std::uint8_t b) {
    std::memcpy(out, codes.chars[b].data(), ByteCodes::kWidth);
    out += codes.length[b];
  };
  const std::uint8_t* const src = source.data();
  const std::size_t size = source.size();
  bool complete = false;

  constexpr std::size_t kBatch = 8;
  while (pos < size) {
    if (out >= limit) {
      complete = true;
      break;
    }
    // Eight bytes at once where the room cannot be reached among them and
    // no byte equals the one after it, so each is a run of one: the usual
    // case in text and random data. They are taken from a register, since
    // the stores into the field would make the compiler read the source
    // again after each one.
    if (size - pos > kBatch && static_cast<std::size_t>(limit - out) >= kBatch * ByteCodes::kMostChars) {
      std::uint64_t these = 0;
      std::uint64_t next = 0;
      std::memcpy(&these, src + pos, kBatch);
      std::memcpy(&next, src + pos + 1, kBatch);
      // A byte equal to the next one leaves a zero byte in their XOR.
      if (params.repeatPrefix == 0 || bytesEqual(these ^ next, 0) == 0) {
        for (std::size_t k = 0; k < kBatch; ++k) putWhole(static_cast<std::uint8_t>(these >> (8 * k)));
        pos += kBatch;
        continue;
      }
    }
    const std::uint8_t b = src[pos];
    if (params.repeatPrefix == 0) {
      put(b);
      ++pos;
      continue;
    }
    std::size_t run = 1;
    while (run < kMaxRepeatCount && pos + run < size && src[pos + run] == b) ++run;
    if (run >= 3) {
      *out++ = params.repeatPrefix;
      *out++ = tochar(static_cast<std::uint8_t>(run));
      put(b);
      pos += run;
    } else {
      // A run of two goes out as two single bytes; the second is taken only
      // if there is still room, and otherwise starts the next field as a run
      // of one.
      put(b);
      ++pos;
      if (run == 2) {
        if (out >= limit) {
          complete = true;
          break;
        }
        put(b);
        ++pos;
      }
    }
  }
  field.length = static_cast<std::uint16_t>(out - begin);
  posInOut = pos;
  return complete;
}

}  // namespace varlin
