// Start-up: from the moment the program starts until the first prompt.

#include <fcntl.h>

#include <cstdlib>
#include <string>

#include "commands/quick_start.h"
#include "platform/process/find_on_path.h"
#include "platform/screen/key_table.h"
#include "platform/screen/screen_ops.h"
#include "platform/serial/serial_speed_table.h"
#include "program.h"
#include "protocol/send_init.h"

namespace varlin {
namespace {

constexpr std::size_t kMaxCommandTail = 1024;

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

bool Program::startup() {
  print("IBM-PC");
  print(" Varlin-MS V2.26\r\nType ? for help\r\n");

  // COM1 is current. The quick way in sets its speed rather than learn it,
  // and a line it cannot open leaves it nothing to do.
  if (options.quickStart) {
    applyQuickStartDefaults(*this);
    const unsigned unopenedBefore = unopenedLines_;
    port.setSpeed(kBaudUnknown);
    if (unopenedLines_ != unopenedBefore) return false;
  } else {
    port.detectSpeed();
  }
  if (options.baud) setStartupSpeed(*options.baud);
  // Drives are directories here: there is always at least A:.
  checkEquipment(pc.console, pc.disk.driveExists(1));

  system.currentDrive = system.startupDrive = static_cast<std::uint8_t>(pc.disk.currentDrive());
  system.pathValue = environmentValue("PATH");
  system.comspecValue = environmentValue("COMSPEC");
  if (system.comspecValue.empty()) system.comspecValue = environmentValue("SHELL");
  if (system.comspecValue.empty()) system.comspecValue = "/bin/sh";

  // Backspace sends DEL; Shift- and Ctrl-Backspace keep their own characters.
  keyDefinitions.defineKey(scan::kBackspace, "\x7F");

  // The commands given after the program name, separated by commas, then EXIT.
  std::string tail;
  for (const std::string& word : options.commandWords) {
    if (!tail.empty()) tail.push_back(' ');
    tail += word;
  }
  const auto first = tail.find_first_not_of(' ');
  if (first != std::string::npos) {
    tail.erase(0, first);
    if (tail.size() > kMaxCommandTail) {
      print("\r\n?Command line too long, its commands are not run");
    } else {
      for (char& c : tail)
        if (c == ',') c = '\r';
      tail += "\rexit\r";
      takeStack.pushCommandLine(tail);
    }
  }

  // The quick way in is a session on the line, once MSVARLIN.INI has run.
  if (options.quickStart) takeStack.pushTextFrame("connect\r");

  // The initialisation file, on top so that it runs first.
  if (const auto path = findOnPath("MSVARLIN.INI", system.pathValue, pc.disk.directory(0))) {
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) takeStack.pushFileFrame(fd);
  }

  packet.maxDataLen = startupMaxDataLen(link);
  return true;
}

// --baud: as SET BAUD would, after what start-up found or set.
void Program::setStartupSpeed(unsigned bitsPerSecond) {
  PortConfig& com1 = ports[0];
  const std::uint16_t previous = com1.baudIndex;
  const std::uint32_t previousOther = com1.otherSpeed;
  const SpeedSetting setting =
      speedSettingFor(bitsPerSecond).value_or(SpeedSetting{kBaudOther, bitsPerSecond});
  com1.baudIndex = setting.baudIndex;
  com1.otherSpeed = setting.otherSpeed;
  if (!port.setSpeed(previous, previousOther)) noteFailure();
}

}  // namespace varlin
