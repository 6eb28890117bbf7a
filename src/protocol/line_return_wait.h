#pragma once
// Server mode outlives its line: a device unplugged and plugged in again, a
// connection closed and made again. The loss is said on line 25 and the
// line waited for, never spinning; server mode goes on once it is back.

#include "protocol/transfer_context.h"

namespace varlin {

// Waits for the current port's lost line; true once it is open again,
// false when Ctrl-C (or SIGINT) ends server mode first.
bool awaitLineReturn(const TransferContext& context);

}  // namespace varlin
