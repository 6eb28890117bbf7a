/*
 * Builds the lists that pair each accepted keyword with the number stored for it. Each function
 * owns one table as a local static, constructed on the first call and shared by reference with
 * later callers, so no table depends on the initialisation order of other files. Most lists are
 * written out here; the speeds are copied from kSpeedTable, so the two cannot drift apart.
 */
#include "settings/value_tables.h"

#include "platform/screen/ascii.h"
#include "platform/serial/port_config.h"
#include "platform/serial/serial_speed_table.h"
#include "settings/global_flags.h"

namespace varlin {

const KeywordTable& onOffTable() {
  static const KeywordTable table{{"OFF", 0}, {"ON", 1}};
  return table;
}

const KeywordTable& eofTable() {
  static const KeywordTable table{{"CTRL-Z", 1}, {"NOCTRL-Z", 0}};
  return table;
}

const KeywordTable& destinationTable() {
  static const KeywordTable table{{"DISK", 1}, {"PRINTER", 0}};
  return table;
}

const KeywordTable& blockCheckTable() {
  static const KeywordTable table{
      {"1-CHARACTER-CHECKSUM", 1}, {"2-CHARACTER-CHECKSUM", 2}, {"3-CHARACTER-CRC-CCITT", 3}};
  return table;
}

const KeywordTable& incompleteTable() {
  static const KeywordTable table{{"DISCARD", 1}, {"KEEP", 0}};
  return table;
}

const KeywordTable& parityTable() {
  static const KeywordTable table{{"EVEN", kParityEven}, {"MARK", kParityMark},
                                  {"NONE", kParityNone}, {"ODD", kParityOdd},
                                  {"SPACE", kParitySpace}};
  return table;
}

// With XON as 0x11 and XOFF as 0x13 the pair is 0x1113, which cannot be mistaken for kRtsCtsFlow
// (0x8000) or for 0.
const KeywordTable& flowControlTable() {
  // XON/XOFF's value is xonChar in the high byte and xoffChar in the low
  // byte; RTS/CTS is the kernel's and has no characters.
  static const KeywordTable table{
      {"NONE", 0}, {"RTS/CTS", kRtsCtsFlow}, {"XON/XOFF", ascii::kXon << 8 | ascii::kXoff}};
  return table;
}

// NONE is stored as NUL, so a NUL cannot itself be chosen as the handshake character.
const KeywordTable& handshakeTable() {
  static const KeywordTable table{{"BELL", ascii::kBel}, {"CR", ascii::kCr},     {"ESC", ascii::kEsc},
                                  {"LF", ascii::kLf},    {"NONE", ascii::kNul},  {"XOFF", ascii::kXoff},
                                  {"XON", ascii::kXon}};
  return table;
}

// Each port has two names for one value, and the value is not the port number: port 2 is stored as
// 0.
const KeywordTable& portTable() {
  static const KeywordTable table{{"1", 1}, {"2", 0}, {"COM1", 1}, {"COM2", 0}};
  return table;
}

const KeywordTable& speedTable() {
  // Values are baudIndex; in byte order of the names "1" and "11" are
  // ambiguous and "96" means 9600.
  static const KeywordTable table = [] {
    KeywordTable names;
    // The stored value is the row's position, so reordering kSpeedTable changes what a stored
    // speed means.
    for (std::uint16_t index = 0; index < kSpeedTable.size(); ++index)
      names.insertKeyword({std::string(kSpeedTable[index].text), index});
    return names;
  }();
  return table;
}

const KeywordTable& terminalTable() {
  static const KeywordTable table{{"HEATH-19", kTerminalHeath19}, {"VT102", kTerminalVt102}};
  return table;
}

const KeywordTable& namesTable() {
  static const KeywordTable table{{"CONVERTED", 0}, {"LITERAL", 1}};
  return table;
}

}  // namespace varlin
