#include "commands/take_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/find_on_path.h"
#include "program.h"

namespace varlin {
namespace {
// The frame buffer that receives the name holds 127 characters and a NUL.
constexpr std::size_t kMaxTakeName = 127;
}  // namespace

bool takeCommand(Program& program) {
  if (program.takeStack.full()) {
    program.print("\r\nPassed maximum nesting level for TAKE command");
    return false;
  }
  // No confirm: the name runs to the end of the line, blanks included.
  const auto name = program.comnd.parseText(" File specification with optional path name ");
  if (!name) return false;
  if (name->size() > kMaxTakeName) {
    program.print("\r\n?Take file name too long");
    return false;
  }
  const auto path = name->empty() ? std::nullopt
                                  : findTypedName(*name, program.system.pathValue,
                                                  program.pc.disk.directory(0));
  // Non-blocking, so a FIFO in the file's place cannot hold the open up; it
  // is refused with every other file that is not a regular one.
  const int fd = path ? open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    program.print("\r\nTake file not found");
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > TakeStack::kMaxFileSize) {
    close(fd);
    program.print("\r\n?Take file too large");
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return program.takeStack.pushFileFrame(fd);
}

}  // namespace varlin
