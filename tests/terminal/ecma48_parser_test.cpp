// The grammar of control functions: what each stream comes out as.

#include "terminal/ecma48_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace varlin {
namespace {

// What the parser makes of `bytes`, one item a line: "print a",
// "execute 0D", "esc (0", "csi ?1;2h" (marker, parameters as read with 0
// for absent, intermediates, final).
std::string parsed(const std::string& bytes) {
  // A new parser for each call, so a sequence left open by one stream can't affect the next.
  Ecma48Parser parser;
  std::string out;
  char hex[8];
  for (const char ch : bytes) {
    // Goes through an unsigned byte because plain char may be signed, and a byte of 80h or more
    // would then widen to a negative number.
    const auto c = static_cast<std::uint8_t>(ch);
    switch (parser.feed(c)) {
      case Ecma48Parser::Action::None:
        break;
      case Ecma48Parser::Action::Print:
        out += std::string("print ") + ch + "\n";
        break;
      case Ecma48Parser::Action::Execute:
        // Two hex digits and the closing NUL take 3 of the 8 bytes; CR gives "0D".
        std::snprintf(hex, sizeof hex, "%02X", c);
        out += std::string("execute ") + hex + "\n";
        break;
      case Ecma48Parser::Action::EscDispatch:
        out += "esc ";
        // Intermediates go ahead of the final byte, the order they arrived in. They are read here,
        // before another byte is fed, because the parser reports only the action and keeps the
        // details to itself.
        for (int i = 0; i < parser.intermediateCount(); ++i) out += static_cast<char>(parser.intermediate(i));
        out += static_cast<char>(parser.finalByte());
        out += "\n";
        break;
      case Ecma48Parser::Action::CsiDispatch:
        out += "csi ";
        // Zero means that no marker came, and then nothing is added.
        if (parser.privateMarker()) out += static_cast<char>(parser.privateMarker());
        // An empty parameter still counts: ESC [ ; 5 H has two and reads "0;5", whereas ESC [ H
        // has none and leaves the list empty.
        for (int i = 0; i < parser.paramCount(); ++i)
          out += (i ? ";" : "") + std::to_string(parser.param(i, 0));
        for (int i = 0; i < parser.intermediateCount(); ++i) out += static_cast<char>(parser.intermediate(i));
        out += static_cast<char>(parser.finalByte());
        out += "\n";
        break;
    }
  }
  // A stream that stops partway yields no action for its last sequence, so this mark tells it from
  // one that was swallowed to its end.
  if (!parser.inGround()) out += "(inside)\n";
  return out;
}

// Joins 1 to count with semicolons, so 3 gives "1;2;3". Distinct values let the 40-parameter case
// show that the first 32 are the ones kept.
std::string manyParams(int count) {
  std::string p;
  for (int i = 1; i <= count; ++i) p += (i > 1 ? ";" : "") + std::to_string(i);
  return p;
}

// The malformed CSI cases end in a plain x that must print, which shows that the sequence gave
// nothing and that the parser left it at the final byte. Some literals are split after a \x escape
// because a following A, B or b would be read as another hex digit.
TEST(Ecma48Parser, WhatStreamsComeOutAs) {
  const struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"text and controls", "a\r\n", "print a\nexecute 0D\nexecute 0A\n"},
      {"DEL is dropped", "a\x7f" "b", "print a\nprint b\n"},
      {"ESC sequence", "\x1b" "7", "esc 7\n"},
      {"ESC with intermediates", "\x1b(0\x1b#8", "esc (0\nesc #8\n"},
      {"CSI without parameters", "\x1b[H", "csi H\n"},
      {"CSI parameters, empty ones", "\x1b[;5H\x1b[1;;3m", "csi 0;5H\ncsi 1;0;3m\n"},
      {"private marker", "\x1b[?1049h\x1b[>c", "csi ?1049h\ncsi >c\n"},
      {"CSI intermediate", "\x1b[2 q\x1b[!p", "csi 2 q\ncsi !p\n"},
      {"a control inside a CSI is carried out", "\x1b[1\r2H", "execute 0D\ncsi 12H\n"},
      {"ESC inside a CSI begins anew", "\x1b[12\x1b[3A", "csi 3A\n"},
      {"CAN and SUB cancel", "\x1b[12\x18" "A\x1b(\x1a" "B", "execute 18\nprint A\nexecute 1A\nprint B\n"},
      {"a marker after the first byte: swallowed whole", "\x1b[1?2hx", "print x\n"},
      {"sub-parameters: swallowed whole", "\x1b[38:5:1mx", "print x\n"},
      {"a parameter after an intermediate: swallowed", "\x1b[1 2qx", "print x\n"},
      {"three intermediates: swallowed", "\x1b[1!!!px", "print x\n"},
      {"values stop at 65535", "\x1b[99999999;70000A", "csi 65535;65535A\n"},
      {"32 parameters are kept", "\x1b[" + manyParams(32) + "m", "csi " + manyParams(32) + "m\n"},
      {"the rest are dropped", "\x1b[" + manyParams(40) + "m", "csi " + manyParams(32) + "m\n"},
      {"OSC ended by BEL", "a\x1b]0;title\x07" "b", "print a\nprint b\n"},
      {"OSC ended by ST", "a\x1b]0;title\x1b\\b", "print a\nprint b\n"},
      {"OSC swallows controls", "\x1b]0;a\r\nb\x07" "c", "print c\n"},
      {"OSC cut by another sequence", "\x1b]0;ti\x1b[1mx", "csi 1m\nprint x\n"},
      {"OSC cut by CAN", "\x1b]0;ti\x18x", "print x\n"},
      {"DCS ended by ST, not by BEL", "\x1bPq#1\x07~\x1b\\x", "print x\n"},
      {"SOS, PM and APC", "\x1bXa\x1b\\\x1b^b\x1b\\\x1b_c\x1b\\x", "print x\n"},
      {"an unfinished string", "\x1b]0;never ends", "(inside)\n"},
      {"an unfinished CSI", "\x1b[1;2", "(inside)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.bytes), c.expected) << c.name;
}

TEST(Ecma48Parser, ParameterFallbacks) {
  Ecma48Parser parser;
  // The dispatch comes with the H and its return value is dropped; the parameters must stay
  // readable after that feed.
  for (const char c : std::string("\x1b[0;;7H")) parser.feed(static_cast<std::uint8_t>(c));
  // Two semicolons make three parameters, although the middle one has no digits.
  EXPECT_EQ(parser.paramCount(), 3);
  EXPECT_EQ(parser.param(0, 1), 1);  // 0 reads as the fallback
  EXPECT_EQ(parser.param(1, 1), 1);  // so does an empty one
  EXPECT_EQ(parser.param(2, 1), 7);
  EXPECT_EQ(parser.param(3, 9), 9);  // and one not there
}

}  // namespace
}  // namespace varlin
