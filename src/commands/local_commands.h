#pragma once
// The commands that act on this machine rather than on the host: DELETE,
// DIRECTORY, SPACE, RUN and PUSH, at the prompt and under LOCAL.

#include <string>
#include <vector>

namespace varlin {

class Program;

bool deleteCommand(Program& program);
bool directoryCommand(Program& program);
bool spaceCommand(Program& program);
bool runCommand(Program& program);
bool pushCommand(Program& program);

// How a child program meets the user.
enum class ChildView {
  Terminal,      // it has the terminal; the screen is drawn again at once
  TerminalHeld,  // the same, and its last output stays up until a key
  Console,       // its output is console text, on the screen or in the script's output
};

// Runs the program named by the first word (looked for along PATH, then in
// the current drive's directory) with the rest as its arguments, starting
// in the directory of `drive` (0: the current drive). Says "Unable to
// execute program" when it cannot be run.
void runProgram(Program& program, std::vector<std::string> words, int drive, ChildView view);

}  // namespace varlin
