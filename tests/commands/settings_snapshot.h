#pragma once
// Every setting SET can change, taken from a program at once, so a test can
// say which of them a command changed and that it changed nothing else.

#include <array>
#include <functional>
#include <string>

#include "program.h"
#include "support/session.h"

namespace varlin::testing {

struct Settings {
  GlobalFlags flags;
  LinkParams link;
  ServerAccess access;
  std::array<PortConfig, 2> ports;
  std::string promptText;
  std::uint8_t currentDrive;

  friend bool operator==(const Settings&, const Settings&) = default;
};

inline Settings settingsOf(const Program& program) {
  return {program.flags, program.link, program.access, program.ports, program.promptText,
          program.system.currentDrive};
}

// The settings at start-up with `change` made to them.
inline Settings defaultsWith(const std::function<void(Settings&)>& change) {
  Settings s{GlobalFlags{}, LinkParams{}, ServerAccess{}, {}, std::string(kDefaultPrompt), 1};
  s.ports[0].baudIndex = kTestLineBaudIndex;  // as start-up found it
  if (change) change(s);
  return s;
}

}  // namespace varlin::testing
