#pragma once
// The generic commands this program's REMOTE sends, as SERVER answers them:
// DIRECTORY, TYPE, SPACE, HELP, CWD and DELETE.
//
// Each reaches only what a GET reaches: the regular files standing directly
// in the directory of a drive the program has, by their names (8.3, or
// under SET NAMES LITERAL as Linux has them). A request that holds a '/' or
// a '\', or names "." or "..", or a drive the program has not, is refused;
// symlinks, devices, FIFOs and directories are never listed, shown or
// deleted. Nothing a client sends is run.
//
// CWD changes the served drive, the disk's current drive, for the rest of
// server mode. A password comes with it only when SET ACCESS PASSWORD has
// set one, and is compared in constant time; a refusal says nothing of why.
// DELETE is refused unless SET ACCESS DELETE ON has been given.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/files/disk.h"
#include "protocol/text_reply.h"
#include "settings/server_access.h"

namespace varlin {

inline constexpr char kNotAllowed[] = "Varlin-MS: Not allowed";
inline constexpr char kServedFileNotFound[] = "Varlin-MS: File not found";
inline constexpr char kServedIllegalName[] = "Varlin-MS: Illegal file name";

struct ServerGenericContext {
  Disk& disk;  // its current drive is the served one
  const ServerAccess& access;
  bool literalNames;
  int homeDrive;  // served when server mode began; CWD alone goes back to it
  // A Y packet carrying a short text (empty: none).
  std::function<void(std::string_view)> acknowledge;
  // An Error packet.
  std::function<void(std::string_view)> refuse;
  // The parts as X headers and their texts, then a break.
  std::function<void(std::vector<ReplyPart>&)> sendText;
};

// Carries out the generic command in `field`, decoded (its letter and its
// arguments, each a length character and that many characters), answering
// through the context. False, with nothing sent, when the letter is not
// one of these six.
bool serveGenericCommand(ServerGenericContext& context, std::span<const std::uint8_t> field);

// True when `offered` is the password set, in a time that depends on
// neither's contents; false whenever none is set.
bool passwordMatches(const ServerAccess& access, std::span<const std::uint8_t> offered);

}  // namespace varlin
