// What a user refused a device for lack of permission is told: the group
// that may use it and what to do to be in it.

#include "platform/serial/device_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace varlin {
namespace {

TEST(DeviceAccess, TheReasonSaysHowToGetIn) {
  struct Case {
    DeviceAccess access;
    const char* text;
  } cases[] = {
      {{"dialout", "ann", 0660, false, false},
       "Permission denied: the device is for group dialout, and ann must be in it "
       "(sudo usermod -aG dialout ann, then log in again)"},
      {{"uucp", "", 0660, false, false},
       "Permission denied: the device is for group uucp, and the user must be in it "
       "(sudo usermod -aG uucp USER, then log in again)"},
      // In the group since logging in: the session does not have it yet.
      {{"dialout", "ann", 0660, true, false},
       "Permission denied: ann was added to group dialout after logging in; log in again to use it"},
      // Being in the group does not help where the group may not use it.
      {{"dialout", "ann", 0600, false, false}, "Permission denied: the device's mode is 0600, group dialout"},
      {{"dialout", "ann", 0660, true, true}, "Permission denied: the device's mode is 0660, group dialout"},
      {{"", "ann", 0660, false, false}, "Permission denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(permissionDeniedText(c.access), c.text);
}

TEST(DeviceAccess, FactsComeFromTheFileAndTheUser) {
  char name[] = "/tmp/varlin-device-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  chmod(name, 0640);
  const DeviceAccess access = deviceAccessOf(name);
  EXPECT_EQ(access.mode, 0640u);
  EXPECT_FALSE(access.group.empty()) << "the file's group has a name";
  EXPECT_FALSE(access.user.empty());
  // The file was made with this process's group.
  EXPECT_TRUE(access.sessionInGroup);
  unlink(name);
  EXPECT_TRUE(deviceAccessOf(name).group.empty()) << "no file, nothing known";
}

}  // namespace
}  // namespace varlin
