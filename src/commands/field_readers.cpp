/*
 * Reads numeric operands and the escape character one field character at a time, straight from the
 * command parser. Each number reader collects digits, offers help on "?", and checks what ended
 * the field before handing back a value. Ctrl-C comes back as false or an empty optional, while a
 * malformed number prints a message and abandons the command. The code after abandonCommand and
 * helpAndReparse counts on their not returning.
 */
#include "commands/field_readers.h"

#include <algorithm>

#include "program.h"

namespace varlin {

namespace {
// Larger than any maximum, so a long number stays out of range however many
// digits follow instead of wrapping into it.
constexpr unsigned kOutOfRange = 100000;

// Shared body of the two readDecimal overloads, for an operand that is last on its line: only a
// carriage return after at least one digit is accepted. The field is written after all checks, so
// a refused number leaves the old setting in place.
template <typename Field>
bool readDecimalInto(Program& program, unsigned minimum, unsigned maximum, Field& field, std::string_view help,
                     std::string_view error) {
  Comnd& comnd = program.comnd;
  unsigned value = 0;
  bool digitSeen = false;
  for (;;) {
    const FieldChar fc = comnd.nextFieldChar();
    if (fc.kind == FieldKind::Interrupted) return false;
    if (fc.kind == FieldKind::Plain && fc.ch >= '0' && fc.ch <= '9') {
      digitSeen = true;
      // With the cap, 4294967297 ends as 100000 rather than wrapping to 1.
      value = std::min(value * 10 + (fc.ch - '0'), kOutOfRange);
      continue;
    }
    if (fc.kind == FieldKind::Break && fc.ch == '?') comnd.helpAndReparse(help);
    if (fc.kind != FieldKind::Break || fc.ch != '\r' || !digitSeen) {
      program.print("\r\n?Not confirmed");
      comnd.abandonCommand();
    }
    if (value < minimum || value > maximum) {
      program.print(error);
      program.noteFailure();
      comnd.abandonCommand();
    }
    // The narrowing loses nothing as long as the caller's maximum fits the field's type.
    field = static_cast<Field>(value);
    return true;
  }
}

}  // namespace

bool readDecimal(Program& program, unsigned minimum, unsigned maximum, std::uint8_t& field,
                 std::string_view help, std::string_view error) {
  return readDecimalInto(program, minimum, maximum, field, help, error);
}

bool readDecimal(Program& program, unsigned minimum, unsigned maximum, std::uint16_t& field,
                 std::string_view help, std::string_view error) {
  return readDecimalInto(program, minimum, maximum, field, help, error);
}

// For a number with more operands behind it: it must end at a separator, and the rest of the line
// is left for the caller to parse. A missing, malformed or out-of-range number gets the same
// message.
std::optional<unsigned> readNumberThenMore(Program& program, unsigned minimum, unsigned maximum,
                                           std::string_view help, std::string_view error) {
  Comnd& comnd = program.comnd;
  unsigned value = 0;
  bool digitSeen = false;
  for (;;) {
    const FieldChar fc = comnd.nextFieldChar();
    if (fc.kind == FieldKind::Interrupted) return std::nullopt;
    if (fc.kind == FieldKind::Plain && fc.ch >= '0' && fc.ch <= '9') {
      digitSeen = true;
      value = std::min(value * 10 + (fc.ch - '0'), kOutOfRange);
      continue;
    }
    if (fc.kind == FieldKind::Break && fc.ch == '?') comnd.helpAndReparse(help);
    if (fc.kind != FieldKind::Separator || !digitSeen || value < minimum || value > maximum) {
      program.print(error);
      program.noteFailure();
      comnd.abandonCommand();
    }
    return value;
  }
}

// Works in whole numbers: 2.5 gives whole 2 and thousandths 5 with one fraction digit, which is
// scaled to 500, making 2500 ms. Both ".5" and "5." are accepted, but a lone point is not. The end
// of the line is not confirmed here; that is the caller's part.
std::optional<std::chrono::milliseconds> readSeconds(Program& program, std::string_view help) {
  Comnd& comnd = program.comnd;
  unsigned whole = 0;
  unsigned thousandths = 0;
  int fractionDigits = -1;  // -1 until the point
  bool digitSeen = false;
  for (;;) {
    const FieldChar fc = comnd.nextFieldChar();
    if (fc.kind == FieldKind::Interrupted) return std::nullopt;
    if (fc.kind == FieldKind::Plain && fc.ch >= '0' && fc.ch <= '9') {
      digitSeen = true;
      const unsigned digit = fc.ch - '0';
      if (fractionDigits < 0) {
        whole = std::min(whole * 10 + digit, kOutOfRange);
      } else if (fractionDigits < 3) {
        thousandths = thousandths * 10 + digit;
        ++fractionDigits;
      }
      continue;
    }
    if (fc.kind == FieldKind::Plain && fc.ch == '.' && fractionDigits < 0) {
      fractionDigits = 0;
      continue;
    }
    if (fc.kind == FieldKind::Break && fc.ch == '?') comnd.helpAndReparse(help);
    const bool ended = fc.kind == FieldKind::Separator ||
                       (fc.kind == FieldKind::Break && (fc.ch == '\r' || fc.ch == '\n' || fc.ch == '\f'));
    if (!ended || !digitSeen || whole > kMaxSeconds) {
      program.print("\r\n?Seconds must be a number from 0 to 99999");
      comnd.abandonCommand();
    }
    // Without a point, fractionDigits is still -1; the max keeps the loop to three turns.
    for (int d = std::max(fractionDigits, 0); d < 3; ++d) thousandths *= 10;
    return std::chrono::milliseconds(std::uint64_t{whole} * 1000 + thousandths);
  }
}

bool readEscapeChar(Program& program) {
  Comnd& comnd = program.comnd;
  const FieldChar fc = comnd.nextFieldChar();
  if (fc.kind == FieldKind::Interrupted) return false;
  if (fc.kind == FieldKind::Break && fc.ch == '?')
    comnd.helpAndReparse("\r\nEnter literal value (ex: Cntrl ])  ");
  // The new character is stored only once the line is confirmed.
  if (fc.kind == FieldKind::Plain && comnd.confirm()) {
    program.link.escapeChar = fc.ch;
    return true;
  }
  if (program.transfer.interruptRequest == 'C') return false;  // Ctrl-C in the confirm
  program.print("\r\n?Not confirmed");
  // True although nothing was set: the message is already out, and a false result reaching the
  // command loop would print it again.
  return true;
}

}  // namespace varlin
