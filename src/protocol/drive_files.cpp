#include "protocol/drive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace varlin {

FcbName fcbNameOf(const ShortFileName& name) {
  FcbName fcb;
  std::copy(name.base.begin(), name.base.end(), fcb.begin());
  std::copy(name.ext.begin(), name.ext.end(), fcb.begin() + 8);
  return fcb;
}

ShortFileName shortNameOf(std::uint8_t drive, const FcbName& name) {
  ShortFileName shortName;
  shortName.drive = drive;
  std::copy_n(name.begin(), 8, shortName.base.begin());
  std::copy_n(name.begin() + 8, 3, shortName.ext.begin());
  return shortName;
}

UniqueFd openDriveDirectory(const Disk& disk, int drive) {
  const auto directory = disk.directory(drive);
  if (directory.empty()) return UniqueFd();
  return UniqueFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::vector<DirEntry> entriesNamed(const Disk& disk, int drive, const FcbName& nameAnyCase) {
  FcbName name = nameAnyCase;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<DirEntry> entries = disk.search(drive, name);
  // The search treats '?' as a wildcard; here it is only itself.
  std::erase_if(entries, [&](const DirEntry& entry) { return entry.fcbName != name; });
  return entries;
}

namespace {

// Names come from an FCB, never a path, but a name the user typed is taken
// as it stands: it must still be one plain entry of the directory.
bool isPlainEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

CreatedFile createDriveFile(const Disk& disk, int drive, const FcbName& fcb) {
  CreatedFile created;
  created.name = Disk::fromFcbName(fcb);
  if (!isPlainEntryName(created.name)) {
    created.error = EINVAL;
    return created;
  }
  errno = 0;
  created.directory = openDriveDirectory(disk, drive);
  if (!created.directory) {
    created.error = errno != 0 ? errno : ENOENT;
    return created;
  }
  for (const DirEntry& entry : entriesNamed(disk, drive, fcb))
    if (!entry.isDirectory) ::unlinkat(created.directory.get(), entry.hostName.c_str(), 0);
  created.file.reset(::openat(created.directory.get(), created.name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  if (!created.file) created.error = errno;
  return created;
}

StagedDriveFile stageDriveFile(const Disk& disk, int drive, const FcbName& fcb) {
  StagedDriveFile staged;
  staged.name = Disk::fromFcbName(fcb);
  if (!isPlainEntryName(staged.name)) {
    staged.error = EINVAL;
    return staged;
  }
  errno = 0;
  UniqueFd directory = openDriveDirectory(disk, drive);
  if (!directory) {
    staged.error = errno != 0 ? errno : ENOENT;
    return staged;
  }
  struct stat there {};
  if (fstatat(directory.get(), staged.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(there.st_mode)) {
    staged.error = EISDIR;
    return staged;
  }
  staged.error = staged.file.create(std::move(directory), staged.name);
  return staged;
}

}  // namespace varlin
