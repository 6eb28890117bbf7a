#pragma once
// SEND: one file, or every file a wildcard matches, to the other side.

#include <cstdint>
#include <string>

namespace varlin {

class Program;

// The name the other side is to store the file under, when SEND gave one.
struct AsName {
  static constexpr std::size_t kMaxLength = 100;
  std::string text;
  bool given() const { return !text.empty(); }
};

bool sendCommand(Program& program);
// The whole transfer of program.sender's file (pattern) to its end; false
// only when no file matched. The server enters here with state 'R' to answer
// a GET.
bool runSend(Program& program, const AsName& asName);

}  // namespace varlin
