#pragma once
// SERVER: the program takes its orders from the other side of the line
// until the client ends server mode or Ctrl-C is typed.

namespace varlin {

class Program;

bool serverCommand(Program& program);

}  // namespace varlin
