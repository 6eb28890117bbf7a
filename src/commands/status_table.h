#pragma once
// The STATUS display: one table of 30 items, each written by its kind, two
// items to a line. CONNECT's status command shows the same text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "parser/keyword_table.h"

namespace varlin {

class Program;

enum class StatusKind : std::uint8_t {
  OnOff,            // label, "On" or "Off"
  TwoTexts,         // text1 for 0, text2 otherwise
  Name,             // label, the value's name in `names`
  Character,        // label, the character, control characters as ^X
  Decimal,          // label, the value in decimal
  Drive,            // label, the drive letter and ":"
  EightBitQuoting,  // the eightBitQuote sentence
  Handshake,        // the current port's handshake sentence
  Speed,            // the current port's speed sentence
  FlowControl,      // text1 for none, text2 for XON/XOFF, and RTS/CTS when on
};

struct StatusItem {
  StatusKind kind;
  std::string_view text1;  // the label, or the text for 0
  std::string_view text2;  // the text for nonzero (two-text items)
  const KeywordTable& (*names)();
  std::uint16_t (*value)(const Program&);
};

// Odd-numbered items form the left column, even-numbered the right.
const std::array<StatusItem, 30>& statusTable();

// 15 lines, each starting with a blank and with its right item 41
// characters after that, ending in CR LF and a blank; one line more for the
// modem lines while DTR or RTS is off or the line is a tty that reports
// them, one more while SET TRANSFER offers the window or long packets, and
// one more while SET NAMES or SET ACCESS is off its default.
std::string buildStatusText(const Program& program);

}  // namespace varlin
