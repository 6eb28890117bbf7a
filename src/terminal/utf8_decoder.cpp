#include "terminal/utf8_decoder.h"

namespace varlin {

Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t byte) {
  if (needed_ != 0) {
    if (byte < low_ || byte > high_) {
      needed_ = 0;
      return {Step::Malformed, true, 0};
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    low_ = 0x80;
    high_ = 0xBF;
    if (--needed_ != 0) return {};
    return {Step::Complete, false, codePoint_};
  }
  if (byte < 0x80) return {Step::Complete, false, byte};
  // A lead byte: how many continuation bytes follow, and the range of the
  // first of them.
  low_ = 0x80;
  high_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1;
    codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2;
    codePoint_ = byte & 0x0F;
    if (byte == 0xE0) low_ = 0xA0;   // overlong below U+0800
    if (byte == 0xED) high_ = 0x9F;  // surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3;
    codePoint_ = byte & 0x07;
    if (byte == 0xF0) low_ = 0x90;   // overlong below U+10000
    if (byte == 0xF4) high_ = 0x8F;  // past U+10FFFF
  } else {
    // A continuation byte with no lead, C0, C1 or F5..FF.
    return {Step::Malformed, false, 0};
  }
  return {};
}

}  // namespace varlin
