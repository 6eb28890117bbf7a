#pragma once
// Operand readers that SET builds on the parser's field characters: a
// decimal number that must end the line, and one literal character.

#include <cstdint>
#include <string_view>

namespace varlin {

class Program;

// Reads a decimal number followed directly by CR and stores it in `field`
// when it lies in [minimum, maximum]. "?" shows `help`; a line that is not
// a bare number says "?Not confirmed", one out of range says `error`, and
// both drop the line. False only on Ctrl-C.
bool readDecimal(Program& program, unsigned minimum, unsigned maximum, std::uint8_t& field,
                 std::string_view help, std::string_view error);
bool readDecimal(Program& program, unsigned minimum, unsigned maximum, std::uint16_t& field,
                 std::string_view help, std::string_view error);

// SET ESCAPE's operand: one literal character, control characters included,
// then the end of the line; anything else says "?Not confirmed" and changes
// nothing. False only on Ctrl-C.
bool readEscapeChar(Program& program);

}  // namespace varlin
