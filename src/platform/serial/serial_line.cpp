/*
 * Chooses the kind of line from a spec's prefix and opens it through the matching class, and
 * supplies the plain write that a line uses unless it overrides it. A spec with no known prefix is
 * passed on whole as a device path.
 */
#include "platform/serial/serial_line.h"

#include <unistd.h>

#include "platform/screen/terminal_entry.h"
#include "platform/serial/exec_line.h"
#include "platform/serial/tcp_line.h"
#include "platform/serial/tty_line.h"

namespace varlin {

ssize_t SerialLine::writeSome(const std::uint8_t* data, std::size_t size) {
  return ::write(fd(), data, size);
}

LineKind lineKindOf(std::string_view spec) {
  if (spec.starts_with("tcp:")) return LineKind::Tcp;
  if (spec.starts_with("exec:")) return LineKind::Exec;
  return LineKind::Tty;
}

std::unique_ptr<SerialLine> openLine(const std::string& spec, std::string& error) {
  return openLineForTerminal(spec, error, kTerminalEntryName);
}

std::unique_ptr<SerialLine> openLineForTerminal(const std::string& spec, std::string& error,
                                                std::string_view terminalEntry) {
  switch (lineKindOf(spec)) {
    case LineKind::Tcp:
      // The four characters of the prefix are cut off: tcp:host:23 gives host:23.
      return TcpLine::connect(spec.substr(4), error);
    case LineKind::Exec:
      return ExecLine::start(spec.substr(5), error, terminalEntry);
    case LineKind::Tty:
      break;
  }
  return TtyLine::open(spec, error);
}

}  // namespace varlin
