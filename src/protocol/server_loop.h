#pragma once
// Server mode: the program takes its orders from the other side of the
// line. It receives the files a client sends, sends the files a client asks
// for, and answers a parameter exchange, until the client says FINISH,
// LOGOUT or BYE or Ctrl-C is typed.
//
// What a client can reach: the regular files standing directly in the
// directory of one of the drives (the default drive unless the request
// names another), by their 8.3 names. A request naming a path, a symlink, a
// device or a FIFO is refused, and nothing a client sends is run: the
// generic commands other than FINISH and LOGOUT, and host commands, are
// answered with an error.

#include "protocol/transfer_context.h"

namespace varlin {

// Server mode from entering to leaving, SET REMOTE saved and restored.
void runServer(const TransferContext& context);

inline constexpr char kUnknownServerCommand[] = "Varlin-MS: Unknown server command";
inline constexpr char kUnknownGenericCommand[] = "Varlin-MS: Unknown generic command";
inline constexpr char kIllegalFileName[] = "Varlin-MS: Illegal file name";

}  // namespace varlin
