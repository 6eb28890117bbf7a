#pragma once
// Server mode: the program takes its orders from the other side of the
// line. It receives the files a client sends, sends the files a client asks
// for, answers a parameter exchange and the generic commands of
// server_generic.h, until the client says FINISH, LOGOUT or BYE or Ctrl-C
// is typed.
//
// What a client can reach: the regular files standing directly in the
// directory of one of the drives (the served drive unless the request
// names another), by their 8.3 names, or under SET NAMES LITERAL by their
// names as they stand. A request naming a path, a symlink, a device or a
// FIFO is refused, and nothing a client sends is run: host commands, and
// generic commands of other letters, are answered with an error.

#include "protocol/transfer_context.h"
#include "settings/server_access.h"

namespace varlin {

// Server mode from entering to leaving, SET REMOTE and the served drive
// saved and restored; `access` is what SET ACCESS grants a client.
void runServer(const TransferContext& context, const ServerAccess& access);

inline constexpr char kUnknownServerCommand[] = "Varlin-MS: Unknown server command";
inline constexpr char kUnknownGenericCommand[] = "Varlin-MS: Unknown generic command";
inline constexpr char kIllegalFileName[] = "Varlin-MS: Illegal file name";

}  // namespace varlin
