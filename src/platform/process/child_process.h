#pragma once
// Child programs: a program run with the user's terminal handed to it, or
// one whose output is captured and shown through the console. Either way the
// program blocks until the child ends (in poll, acting on its own signals)
// and the arguments reach the child as words, never through a shell.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace varlin {

struct ChildProgram {
  std::string path;                 // the file to execute
  std::vector<std::string> words;   // its argument vector, the name first
  std::filesystem::path directory;  // where it starts
};

enum class ChildOutcome {
  Ended,       // it ran and has ended
  NotStarted,  // it could not be executed
};

// Hands the terminal to the child (the frontend is suspended, and the child
// becomes the terminal's foreground process group, so Ctrl-C and Ctrl-Z go
// to it alone) and takes it back afterwards, in the modes it had when it was
// handed over. With `holdOutput`, on the full screen the child's last output
// stays up until a key is pressed, before the screen is drawn again. Without
// a terminal (plain mode fed from a pipe or a file) the child reads nothing;
// its output goes to standard output.
ChildOutcome runOnTerminal(Pc& pc, const ChildProgram& program, bool holdOutput);

// Runs the child with its output and errors through a pipe, written to the
// console as it comes, starting on a new line (line ends expanded, a last
// line end dropped); it reads nothing.
ChildOutcome runCaptured(Pc& pc, const ChildProgram& program);

// Ends a child and its process group (SIGHUP and SIGTERM, SIGKILL when it has
// not ended within a second) and reaps it.
void endChild(pid_t pid);

}  // namespace varlin
