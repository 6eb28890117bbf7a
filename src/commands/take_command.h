#pragma once
// TAKE: run the commands of a file.

namespace varlin {

class Program;

bool takeCommand(Program& program);

}  // namespace varlin
