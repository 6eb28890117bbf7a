// The texts an INPUT waits for, against the host's characters one at a
// time: which text a character completes, over any length of output.

#include "terminal/awaited_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlin {
namespace {

// The number of the text that came and after how many characters; 0, 0
// when none did.
std::pair<int, std::size_t> firstCome(AwaitedTexts& texts, const std::string& stream) {
  for (std::size_t i = 0; i < stream.size(); ++i)
    if (const int text = texts.feed(static_cast<std::uint8_t>(stream[i]))) return {text, i + 1};
  return {0, 0};
}

TEST(AwaitedTexts, TheTextThatEndsTheOutputFirst) {
  const std::string longest(AwaitedTexts::kMaxLength, 'z');
  struct Case {
    std::vector<std::string> texts;
    std::string stream;
    int text;
    std::size_t after;
  } cases[] = {
      {{"login:"}, "\r\nlogin: ", 1, 8},
      {{"login:", "Password:"}, "Password: ", 2, 9},
      {{"aab"}, "aaab", 1, 4},         // a false start inside the text
      {{"abab"}, "abababab", 1, 4},
      {{"bcd", "cd"}, "abcd", 1, 4},   // both end here: the first given
      {{"bcd", "cd"}, "xcd", 2, 3},
      {{"cd", "bcd"}, "abcd", 1, 4},
      {{"$ "}, "$$ ", 1, 3},
      {{"Login:"}, "login:", 0, 0},    // case counts
      {{"never"}, std::string(10000, 'y'), 0, 0},
      {{"end"}, std::string(10000, 'y') + "end", 1, 10003},
      {{longest}, std::string(500, 'z'), 1, AwaitedTexts::kMaxLength},
      {{longest}, std::string(AwaitedTexts::kMaxLength - 1, 'z'), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream.substr(0, 20));
    AwaitedTexts texts;
    for (const std::string& text : c.texts) ASSERT_TRUE(texts.add(text));
    EXPECT_EQ(firstCome(texts, c.stream), std::make_pair(c.text, c.after));
  }
}

TEST(AwaitedTexts, RefusesWhatCanNeverBeMatchedOrHeld) {
  AwaitedTexts texts;
  EXPECT_FALSE(texts.add(""));
  EXPECT_FALSE(texts.add(std::string(AwaitedTexts::kMaxLength + 1, 'x')));
  for (std::size_t i = 0; i < AwaitedTexts::kMaxTexts; ++i) EXPECT_TRUE(texts.add("t" + std::to_string(i)));
  EXPECT_FALSE(texts.add("one more"));
  EXPECT_EQ(texts.count(), AwaitedTexts::kMaxTexts);
}

}  // namespace
}  // namespace varlin
