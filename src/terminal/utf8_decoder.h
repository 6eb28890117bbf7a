#pragma once
// UTF-8 from the host, a byte at a time. A malformed sequence (a stray
// continuation byte, a byte that can never begin one, an overlong form, a
// surrogate, a code past U+10FFFF, a sequence cut short) yields one
// Malformed step for its longest valid beginning, and the byte that showed
// it malformed is handed back to be taken afresh, so it is never swallowed.

#include <cstdint>

namespace varlin {

class Utf8Decoder {
 public:
  struct Step {
    enum Kind : std::uint8_t { Pending, Complete, Malformed };
    Kind kind = Pending;
    // The byte ended a malformed sequence without being part of it: feed it
    // again (to a decoder that now holds nothing).
    bool again = false;
    char32_t codePoint = 0;  // Complete
  };

  Step feed(std::uint8_t byte);
  // A sequence has begun and is not finished.
  bool pending() const { return needed_ != 0; }
  void reset() { needed_ = 0; }

 private:
  char32_t codePoint_ = 0;
  std::uint8_t needed_ = 0;  // continuation bytes still to come
  // The range the next continuation byte must fall in: the second byte of
  // some sequences is narrower, which rules out overlong forms, surrogates
  // and codes past U+10FFFF.
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
};

}  // namespace varlin
