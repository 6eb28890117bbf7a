#include "protocol/codec.h"

#include "protocol/wire.h"

namespace varlin {

namespace {

// Step 2 of the encoder: the byte with its 8-bit and control prefixes.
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

}  // namespace

bool encodeData(const CodecParams& paramsIn, std::size_t room, std::span<const std::uint8_t> source,
                std::size_t& posInOut, EncodedField& field) {
  // Locals, so that writes into the field cannot be taken to alter them.
  const CodecParams params = paramsIn;
  std::size_t pos = posInOut;
  if (room > EncodedField::kMaxRoom) room = EncodedField::kMaxRoom;
  std::uint8_t* const begin = field.bytes.data();
  std::uint8_t* out = begin + field.length;
  std::uint8_t* const limit = begin + room;
  const std::uint8_t* const src = source.data();
  const std::size_t size = source.size();
  bool complete = false;

  while (pos < size) {
    if (out >= limit) {
      complete = true;
      break;
    }
    const std::uint8_t b = src[pos];
    if (params.repeatPrefix == 0) {
      putByte(params, b, out);
      ++pos;
      continue;
    }
    std::size_t run = 1;
    while (run < kMaxRepeatCount && pos + run < size && src[pos + run] == b) ++run;
    if (run >= 3) {
      *out++ = params.repeatPrefix;
      *out++ = tochar(static_cast<std::uint8_t>(run));
      putByte(params, b, out);
      pos += run;
    } else {
      // A run of two goes out as two single bytes; the second is taken only
      // if there is still room, and otherwise starts the next field as a run
      // of one.
      putByte(params, b, out);
      ++pos;
      if (run == 2) {
        if (out >= limit) {
          complete = true;
          break;
        }
        putByte(params, b, out);
        ++pos;
      }
    }
  }
  field.length = static_cast<std::uint16_t>(out - begin);
  posInOut = pos;
  return complete;
}

}  // namespace varlin
