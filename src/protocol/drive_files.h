#pragma once
// Files of a transfer as entries of a drive's directory: every open, create
// and delete goes relative to the directory's descriptor by an entry name
// found in that directory, so no name can reach outside it.

#include <vector>

#include "platform/disk.h"
#include "platform/serial_fd.h"
#include "protocol/incoming_name.h"

namespace varlin {

FcbName fcbNameOf(const ShortFileName& name);
ShortFileName shortNameOf(std::uint8_t drive, const FcbName& name);

// The drive's directory (0: the current drive); not open when the drive is
// not mapped or the directory has gone.
UniqueFd openDriveDirectory(const Disk& disk, int drive);

// The entries whose 8.3 name is exactly `name` (any case on the host).
std::vector<DirEntry> entriesNamed(const Disk& disk, int drive, const FcbName& name);

}  // namespace varlin
