#pragma once
// SET BAUD's check of the speed table, standing in for the serial driver's
// setSpeed until that is wired to Program::setSpeed.

#include <cstdint>

namespace varlin {

class Program;

// The current port's new baudIndex has no divisor: puts `previousIndex`
// back and says "Unimplemented baud rate".
void refuseUnimplementedSpeed(Program& program, std::uint16_t previousIndex);

}  // namespace varlin
