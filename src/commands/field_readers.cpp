#include "commands/field_readers.h"

#include <algorithm>

#include "program.h"

namespace varlin {

namespace {
// Larger than any maximum, so a long number stays out of range however many
// digits follow instead of wrapping into it.
constexpr unsigned kOutOfRange = 100000;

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

bool readEscapeChar(Program& program) {
  Comnd& comnd = program.comnd;
  const FieldChar fc = comnd.nextFieldChar();
  if (fc.kind == FieldKind::Interrupted) return false;
  if (fc.kind == FieldKind::Break && fc.ch == '?')
    comnd.helpAndReparse("\r\nEnter literal value (ex: Cntrl ])  ");
  if (fc.kind == FieldKind::Plain && comnd.confirm()) {
    program.link.escapeChar = fc.ch;
    return true;
  }
  if (program.transfer.interruptRequest == 'C') return false;  // Ctrl-C in the confirm
  program.print("\r\n?Not confirmed");
  return true;
}

}  // namespace varlin
