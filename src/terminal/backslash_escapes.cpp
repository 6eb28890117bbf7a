/*
 * Turns typed text into bytes in one pass, where `i` rests on the last character consumed and the
 * loop steps past it.
 */
#include "terminal/backslash_escapes.h"

namespace varlin {
namespace {

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

}  // namespace

std::string decodeBackslashes(std::string_view text, Escapes escapes) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    const bool digitFollows = i + 1 < text.size() && isOctalDigit(text[i + 1]);
    if (!digitFollows && escapes == Escapes::ScriptText && i + 1 < text.size()) {
      const char named = text[++i];
      bytes.push_back(named == 'r' ? '\r' : named == 'n' ? '\n' : named);
      continue;
    }
    // With no octal digit next the loop takes nothing and the 0 is stored as the NUL. \777 runs 7,
    // 63, 511 and is masked to 255.
    unsigned value = 0;
    for (int digits = 0; digits < 3 && i + 1 < text.size() && isOctalDigit(text[i + 1]); ++digits)
      value = (value * 8 + static_cast<unsigned>(text[++i] - '0')) & 0xFF;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace varlin
