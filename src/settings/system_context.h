#pragma once
// What start-up learns of the machine and the system.

#include <cstdint>
#include <string>

namespace varlin {

struct SystemContext {
  std::uint8_t startupDrive = 1;  // 1 = A
  std::uint8_t currentDrive = 1;
  std::uint8_t systemVersion = 2;  // the platform is DOS 2 or later
  std::string pathValue;           // PATH, split on ":"
  std::string comspecValue;        // COMSPEC, else $SHELL, else /bin/sh
};

}  // namespace varlin
