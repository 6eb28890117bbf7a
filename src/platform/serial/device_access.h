#pragma once
// What to tell a user whom a device refused for lack of permission: serial
// devices belong to a group (on Debian "dialout") whose members may use them.

#include <string>
#include <sys/types.h>

namespace varlin {

struct DeviceAccess {
  std::string group;        // the device's group by name; empty if unknown
  std::string user;         // who runs the program
  mode_t mode = 0;          // the device's permission bits
  bool userInGroup = false;     // the group database lists the user in it
  bool sessionInGroup = false;  // this process has the group now
};

// The facts about `path` and the user running the program.
DeviceAccess deviceAccessOf(const std::string& path);

// The reason for the "?Unable to open" message: "Permission denied" and
// what would give access.
std::string permissionDeniedText(const DeviceAccess& access);
std::string permissionDeniedText(const std::string& path);

}  // namespace varlin
