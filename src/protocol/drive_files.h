#pragma once
// Files of a transfer as entries of a drive's directory: every open, create
// and delete goes relative to the directory's descriptor by an entry name
// found in that directory, so no name can reach outside it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/disk.h"
#include "platform/files/staged_file.h"
#include "platform/serial/serial_fd.h"
#include "protocol/incoming_name.h"

namespace varlin {

FcbName fcbNameOf(const ShortFileName& name);
ShortFileName shortNameOf(std::uint8_t drive, const FcbName& name);

// The drive's directory (0: the current drive); not open when the drive is
// not mapped or the directory has gone.
UniqueFd openDriveDirectory(const Disk& disk, int drive);

// The entries whose 8.3 name is exactly `name` (any case on the host).
std::vector<DirEntry> entriesNamed(const Disk& disk, int drive, const FcbName& name);

// A file made afresh under its upper-case 8.3 name in the drive's directory.
struct CreatedFile {
  UniqueFd directory;
  UniqueFd file;     // not open when the create failed
  std::string name;  // the entry name in the directory
  int error = 0;     // errno of a failed create
};
// Whatever stood under the name (in any case) is removed first, a symlink
// itself and never what it points to; the create then refuses anything that
// has appeared under the name meanwhile, so no data goes through a link.
CreatedFile createDriveFile(const Disk& disk, int drive, const FcbName& name);
// The same for a name as Linux has it (SET NAMES LITERAL): only an entry of
// exactly that name is removed first.
CreatedFile createNamedFile(const Disk& disk, int drive, std::string_view name);

// True when the drive's directory holds an entry of exactly that name, of
// any kind (a symlink counts, wherever it points).
bool entryExists(const Disk& disk, int drive, std::string_view name);

// A file made under a hidden name in the drive's directory, to take its
// upper-case 8.3 name once it is whole; nothing that stands under that
// name is touched before then. A directory of that name would refuse the
// file only at its end, so it refuses it now (EISDIR).
struct StagedDriveFile {
  StagedFile file;   // not open when the create failed
  std::string name;  // the entry name it is to have
  int error = 0;     // errno of a failed create
};
StagedDriveFile stageDriveFile(const Disk& disk, int drive, const FcbName& name);
// The same for a name as Linux has it (SET NAMES LITERAL).
StagedDriveFile stageNamedFile(const Disk& disk, int drive, std::string_view name);

}  // namespace varlin
