#include "program.h"

namespace varlin {

Program::Program(Pc& pc_, ProgramOptions options_)
    : pc(pc_),
      options(std::move(options_)),
      takeStack(pc.console, flags),
      comnd(pc, takeStack, flags, transfer) {
  comnd.setDebugCtrlC([this] {
    // Debug mode hands Ctrl-C to the system, which ends the program at once;
    // the port and the terminal are released on the way out.
    exitSequence();
    pc.shutdown(130);
  });
}

Program::~Program() = default;

int Program::run() {
  startup();
  return commandLoop();
}

void Program::onCtrlC() {
  if (flags.debugMode) {
    exitSequence();
    pc.shutdown(130);
  }
  transfer.interruptRequest = 'C';
  packet.state = 'A';
}

}  // namespace varlin
