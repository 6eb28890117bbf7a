/*
 * Restores the previous speed index when the new one lies outside the table, tested before the
 * lookup, or is not implemented.
 */
#include "settings/speed_check.h"

#include "platform/serial_speed_table.h"
#include "program.h"

namespace varlin {

void refuseUnimplementedSpeed(Program& program, std::uint16_t previousIndex) {
  PortConfig& port = program.currentPort();
  if (port.baudIndex < kSpeedTable.size() && kSpeedTable[port.baudIndex].implemented()) return;
  port.baudIndex = previousIndex;
  program.print("\r\nUnimplemented baud rate");
}

}  // namespace varlin
