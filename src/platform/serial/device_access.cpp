/*
 * Explains why a device refused to open, using two views of group membership: the group database,
 * which tells what a new login would get, and the running process, which keeps the groups it was
 * given. deviceAccessOf gathers the facts and permissionDeniedText chooses the message from them
 * alone.
 */
#include "platform/serial/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace varlin {
namespace {

bool processHasGroup(gid_t gid) {
  // Asked separately because getgroups need not list the effective group.
  if (getegid() == gid) return true;
  // A size of 0 only asks for the number of groups. Should the second call fail, it returns -1 and
  // the loop below does not run.
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

bool databaseHasUserInGroup(const passwd& user, gid_t gid) {
  // Bounded: a user in more groups than this is told to join one he is in.
  int count = 256;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) return false;
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

}  // namespace

DeviceAccess deviceAccessOf(const std::string& path) {
  DeviceAccess access;
  struct stat info {};
  // The group name stays empty here, which later gives the bare "Permission denied".
  if (stat(path.c_str(), &info) != 0) return access;
  access.mode = info.st_mode & 07777;
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    access.group = found->gr_name;
  passwd userEntry{};
  passwd* user = nullptr;
  std::vector<char> userBuffer(16384);
  if (getpwuid_r(geteuid(), &userEntry, userBuffer.data(), userBuffer.size(), &user) == 0 && user) {
    access.user = user->pw_name;
    access.userInGroup = databaseHasUserInGroup(*user, info.st_gid);
  }
  access.sessionInGroup = processHasGroup(info.st_gid);
  return access;
}

std::string permissionDeniedText(const DeviceAccess& access) {
  const std::string denied = "Permission denied";
  if (access.group.empty()) return denied;
  // Read and write are both needed: mode 0660 passes, 0640 does not.
  const bool groupMayUse = (access.mode & 060) == 060;
  // Joining the group would not help, or this process is in it already, so the bare facts are
  // shown.
  if (!groupMayUse || access.sessionInGroup) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(access.mode));
    return denied + ": the device's mode is " + mode + ", group " + access.group;
  }
  const std::string user = access.user.empty() ? std::string("the user") : access.user;
  if (access.userInGroup)
    return denied + ": " + user + " was added to group " + access.group +
           " after logging in; log in again to use it";
  return denied + ": the device is for group " + access.group + ", and " + user +
         " must be in it (sudo usermod -aG " + access.group + " " +
         (access.user.empty() ? std::string("USER") : access.user) + ", then log in again)";
}

std::string permissionDeniedText(const std::string& path) {
  return permissionDeniedText(deviceAccessOf(path));
}

}  // namespace varlin
