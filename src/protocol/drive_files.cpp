/*
 * Maps 8.3 and literal names onto entries of one drive's directory, and creates, stages or looks
 * up files there. Creation takes two routes: createEntry clears the name and opens the new file
 * under it at once, while stageEntry hands the directory descriptor to a StagedFile and leaves a
 * present entry alone. Failures of either come back as an errno value in the result.
 */
#include "protocol/drive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/files/name_pattern.h"

namespace varlin {

// The base fills places 0 to 7 and the extension 8 to 10 with no dot between, so DOCUMENT and TXT
// give DOCUMENTTXT. The drive is dropped, which is why shortNameOf has to be given it.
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
  // The comparison with fcbName below is exact, hence the upper case; the cast keeps negative char
  // values out of toupper, which is undefined for them.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<DirEntry> entries = disk.search(drive, name);
  // The search treats '?' as a wildcard; here it is only itself.
  std::erase_if(entries, [&](const DirEntry& entry) { return entry.fcbName != name; });
  return entries;
}

namespace {

// Names come from an FCB or from a name judged safe, never a path, but each
// is taken as it stands: it must still be one plain entry of the directory.
// `removeFirst` takes away what stands under the name.
template <typename RemoveFirst>
CreatedFile createEntry(const Disk& disk, int drive, std::string name, RemoveFirst&& removeFirst) {
  CreatedFile created;
  created.name = std::move(name);
  if (!isPlainEntryName(created.name)) {
    created.error = EINVAL;
    return created;
  }
  // An unmapped drive returns before open() is called, so errno could hold an old value; cleared
  // here, a zero afterwards becomes ENOENT.
  errno = 0;
  created.directory = openDriveDirectory(disk, drive);
  if (!created.directory) {
    created.error = errno != 0 ? errno : ENOENT;
    return created;
  }
  // Has to come before the O_EXCL open, which fails with EEXIST on whatever the removal left, so
  // the removal's own result is not needed.
  removeFirst(created.directory.get());
  created.file.reset(::openat(created.directory.get(), created.name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  if (!created.file) created.error = errno;
  return created;
}

StagedDriveFile stageEntry(const Disk& disk, int drive, std::string name) {
  StagedDriveFile staged;
  staged.name = std::move(name);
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
  // A symlink to a directory is not S_ISDIR here and passes; so does a missing entry, as fstatat
  // then fails.
  if (fstatat(directory.get(), staged.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(there.st_mode)) {
    staged.error = EISDIR;
    return staged;
  }
  staged.error = staged.file.create(std::move(directory), staged.name);
  return staged;
}

}  // namespace

CreatedFile createDriveFile(const Disk& disk, int drive, const FcbName& fcb) {
  return createEntry(disk, drive, Disk::fromFcbName(fcb), [&](int directory) {
    // On a case-sensitive host readme.txt and README.TXT can both match, so each is unlinked by
    // its own hostName.
    for (const DirEntry& entry : entriesNamed(disk, drive, fcb))
      if (!entry.isDirectory) ::unlinkat(directory, entry.hostName.c_str(), 0);
  });
}

CreatedFile createNamedFile(const Disk& disk, int drive, std::string_view name) {
  // A string_view need not end in a null, which unlinkat needs.
  const std::string entry(name);
  return createEntry(disk, drive, entry, [&](int directory) {
    // unlinkat without AT_REMOVEDIR leaves a directory standing, and takes
    // away a symlink itself, never what it points to.
    ::unlinkat(directory, entry.c_str(), 0);
  });
}

StagedDriveFile stageDriveFile(const Disk& disk, int drive, const FcbName& fcb) {
  return stageEntry(disk, drive, Disk::fromFcbName(fcb));
}

StagedDriveFile stageNamedFile(const Disk& disk, int drive, std::string_view name) {
  return stageEntry(disk, drive, std::string(name));
}

bool entryExists(const Disk& disk, int drive, std::string_view name) {
  const UniqueFd directory = openDriveDirectory(disk, drive);
  struct stat status{};
  const std::string entry(name);
  // A directory that did not open, or a name that is no plain entry, also gives false.
  return directory && isPlainEntryName(entry) &&
         fstatat(directory.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace varlin
