#pragma once
// Operand readers that SET builds on the parser's field characters: a
// decimal number that must end the line, and one literal character.

#include <chrono>
#include <cstdint>
#include <optional>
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

// A decimal number ended by a blank, with more of the line to come (IF
// MATCHED's number). "?" shows `help`; anything but a number in [minimum,
// maximum] says `error` and drops the line. Nothing on Ctrl-C.
std::optional<unsigned> readNumberThenMore(Program& program, unsigned minimum, unsigned maximum,
                                           std::string_view help, std::string_view error);

// A number of seconds, fractions allowed ("2", "0.5", ".25"; beyond the
// thousandths they are dropped), ended by a blank or the end of the line,
// which is left for what follows. "?" shows `help`; anything else says
// "?Seconds must be a number from 0 to 99999" and drops the line. Nothing
// on Ctrl-C.
inline constexpr unsigned kMaxSeconds = 99999;
std::optional<std::chrono::milliseconds> readSeconds(Program& program, std::string_view help);

// SET ESCAPE's operand: one literal character, control characters included,
// then the end of the line; anything else says "?Not confirmed" and changes
// nothing. False only on Ctrl-C.
bool readEscapeChar(Program& program);

}  // namespace varlin
