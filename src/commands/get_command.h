#pragma once
// GET: asks a server for a file or a wildcard group of files (an R packet
// carrying the remote specification), then receives what it sends.

namespace varlin {

class Program;

bool getCommand(Program& program);

}  // namespace varlin
