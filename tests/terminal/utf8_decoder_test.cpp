// UTF-8 from the host, byte by byte: complete characters, and malformed
// sequences that show one replacement each and never eat the byte after.

#include "terminal/utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlin {
namespace {

// Runs whole byte strings through Utf8Decoder the way a terminal would and compares the characters
// that come out. The helper feeds each byte, collects completed characters and malformed marks,
// and offers a byte again when the decoder hands it back; the last test looks at pending and reset
// directly. kBad lies above U+10FFFF, the last code, so it can't be mistaken for a decoded
// character.
constexpr char32_t kBad = 0xFFFFFFFF;

// What a terminal takes from `bytes`: each character, or kBad for each
// malformed sequence, feeding again a byte that was handed back.
std::vector<char32_t> decoded(const std::string& bytes) {
  Utf8Decoder decoder;
  std::vector<char32_t> out;
  for (const char c : bytes) {
    // A byte that cuts a sequence is fed twice. In C3 41 the first feed of 41 reports the open C3
    // as malformed and sets again, and the second completes 'A'. The limit of two turns a decoder
    // that keeps handing a byte back into a failure instead of an endless loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Utf8Decoder::Step step = decoder.feed(static_cast<std::uint8_t>(c));
      if (step.kind == Utf8Decoder::Step::Complete) out.push_back(step.codePoint);
      if (step.kind == Utf8Decoder::Step::Malformed) out.push_back(kBad);
      if (!step.again) break;
      EXPECT_EQ(attempt, 0) << "a byte handed back twice";
    }
  }
  // Input that ends inside a sequence counts as one malformed sequence, however many bytes it had:
  // "ab" E2 94 gives a, b and a single kBad.
  if (decoder.pending()) out.push_back(kBad);
  return out;
}

// The bad second byte decides how many marks come out. In E0 80 AF, 80 may not follow E0, so E0 is
// malformed alone; 80 and then AF are strays, which makes three.
TEST(Utf8Decoder, CharactersAndMalformedSequences) {
  // Literals such as "\xC3" "A" are split because a hex escape takes every hex digit after it, and
  // A would become part of the number.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<char32_t> expected;
  } cases[] = {
      {"ASCII", "Az", {U'A', U'z'}},
      {"two bytes", "caf\xC3\xA9", {U'c', U'a', U'f', U'\u00E9'}},
      {"three bytes", "\xE2\x94\x80\xE2\x82\xAC", {U'\u2500', U'\u20AC'}},
      {"four bytes", "\xF0\x9F\x98\x80", {U'\U0001F600'}},
      {"the first of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", {0x80, 0x800, 0x10000}},
      {"the last code", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"cut by ASCII: the ASCII stays", "\xC3" "A", {kBad, U'A'}},
      {"three bytes cut after two", "\xE2\x94" "x", {kBad, U'x'}},
      {"four bytes cut after three", "\xF0\x9F\x98" "\x1b", {kBad, 0x1B}},
      {"cut by a new lead byte", "\xC3\xC3\xA9", {kBad, U'\u00E9'}},
      {"a stray continuation byte", "a\x80" "b", {U'a', kBad, U'b'}},
      {"two stray continuation bytes", "\xBF\x80", {kBad, kBad}},
      {"bytes that never begin one", "\xC0\xC1\xF5\xFF", {kBad, kBad, kBad, kBad}},
      {"overlong two bytes", "\xC1\xBF", {kBad, kBad}},
      {"overlong three bytes", "\xE0\x80\xAF", {kBad, kBad, kBad}},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", {kBad, kBad, kBad, kBad}},
      {"a surrogate", "\xED\xA0\x80", {kBad, kBad, kBad}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
      {"the last character of the plane before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
      {"cut at the end", "ab\xE2\x94", {U'a', U'b', kBad}},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes), c.expected) << c.name;
}

TEST(Utf8Decoder, PendingWhileASequenceIsOpen) {
  Utf8Decoder decoder;
  EXPECT_FALSE(decoder.pending());
  decoder.feed(0xE2);
  EXPECT_TRUE(decoder.pending());
  decoder.feed(0x94);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.feed(0x80).codePoint, U'\u2500');
  EXPECT_FALSE(decoder.pending());
  // reset drops the open C3 without reporting it. Left open, it would make the next feed report a
  // malformed sequence instead of completing 'A'.
  decoder.feed(0xC3);
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.feed('A').codePoint, U'A');
}

}  // namespace
}  // namespace varlin
