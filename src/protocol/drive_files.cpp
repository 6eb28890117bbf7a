#include "protocol/drive_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>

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

}  // namespace varlin
