#include "program.h"

#include "platform/screen/terminal_entry.h"

namespace varlin {

Program::Program(Pc& pc_, ProgramOptions options_)
    : pc(pc_),
      options(std::move(options_)),
      takeStack(pc.console, flags),
      comnd(pc, takeStack, flags, transfer),
      port(ports, {options.com1Line, options.com2Line}, [this](std::string_view text) { showPortMessage(text); },
           [this](const std::string& spec, std::string& error) { return openLineCounted(spec, error); }),
      printer(options.printer),
      screen(pc, flags, transfer),
      packets(transferContext),
      sender(pc.disk, transfer, packet, link, screen,
             [this](std::string_view text) { packets.sendErrorPacket(text); }),
      receiver(pc.disk, flags, transfer, packet, link, screen, printer,
               [this](std::string_view text) { packets.sendErrorPacket(text); }),
      sessionLog(flags.logActive) {
  packets.setOnInterrupt([this] { onCtrlC(); });
  comnd.setOnRefusal([this] { noteFailure(); });
  comnd.setDebugCtrlC([this] {
    // Debug mode hands Ctrl-C to the system, which ends the program at once;
    // the port and the terminal are released on the way out.
    exitSequence();
    pc.shutdown(130);
  });
}

Program::~Program() = default;

void Program::print(std::string_view text) {
  if (isRefusalMessage(text)) noteFailure();
  pc.console.print(text);
}

std::unique_ptr<SerialLine> Program::openLineCounted(const std::string& spec, std::string& error) {
  // A command started now gets the terminal type in force now as its TERM.
  const char* entry = flags.terminalType == kTerminalVt102 ? kVt102TerminalEntryName : kTerminalEntryName;
  std::unique_ptr<SerialLine> line =
      options.lineOpener ? options.lineOpener(spec, error) : openLineForTerminal(spec, error, entry);
  if (!line) {
    ++unopenedLines_;
    if (countUnopenableLines_) outcome.noteUnusableLine();
  }
  return line;
}

// On the transfer screen a line's trouble is the transfer's last error, in
// its field, not text over the screen's labels.
void Program::showPortMessage(std::string_view text) {
  if (isRefusalMessage(text)) noteFailure();
  if (!screen.showing()) {
    print(text);
    return;
  }
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  screen.showLastError(text);
}

int Program::run() {
  if (!startup()) {
    exitSequence();
    return ExitStatus::kUnusableLine;
  }
  countUnopenableLines_ = true;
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
