#pragma once
// RECEIVE: wait for the other side to send files, and store them.

namespace varlin {

class Program;

bool receiveCommand(Program& program);

}  // namespace varlin
