#pragma once
// SET KEY and SHOW KEY: defining the string a key sends in CONNECT, and
// showing a pressed key's code and definition.

#include <cstdint>
#include <string>
#include <string_view>

#include "command/keyword_table.h"
#include "terminal/key_definitions.h"

namespace varlin {

class Program;

// BACKSPACE, F1 ... F10 by their key codes, and SCAN (0) for a key code
// given in decimal.
const KeywordTable& keyNameTable();

inline constexpr std::string_view kKeyNameHelp =
    "\r\nKeyname: backspace, f1, ... f10, or \"SCAN\" follwed by decimal scan code";

// SCAN's number: blanks skipped, decimal digits to the first other
// character, kept to 16 bits. 0 when there are none.
std::uint16_t scanCodeValue(std::string_view text);

// A SET subcommand: it says itself why it refuses, so SET never draws
// "?Not confirmed".
void setKeyCommand(Program& program);

// The text SHOW KEY shows for a key: its code and its definition as stored.
std::string showKeyText(const KeyDefinitions& keys, std::uint16_t keyCode);
bool showKeyCommand(Program& program);

}  // namespace varlin
