#pragma once
// SEND: one file, or every file a wildcard matches, to the other side.

namespace varlin {

class Program;

bool sendCommand(Program& program);

}  // namespace varlin
