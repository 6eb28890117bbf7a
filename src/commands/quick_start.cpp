#include "commands/quick_start.h"

#include "platform/serial/serial_speed_table.h"
#include "program.h"

namespace varlin {

void applyQuickStartDefaults(Program& program) {
  PortConfig& com1 = program.ports[0];
  com1.baudIndex = speedIndexFor(115200).value_or(kBaudUnknown);
  com1.otherSpeed = 0;
  // As SET PARITY NONE and SET FLOW-CONTROL NONE leave them. The line
  // always carries 8 bits; parity is the program's own.
  com1.parity = kParityNone;
  program.link.eightBitQuote = 'Y';
  com1.flowControl = 0;
  com1.xoffChar = 0;
  com1.xonChar = 0;
  com1.rtsCts = 0;
  // Today's boards and consoles send ANSI whatever the terminal is.
  program.flags.terminalType = kTerminalVt102;
  // Names as Linux has them, as a user of a Linux terminal types them.
  program.flags.literalNames = 1;
}

}  // namespace varlin
