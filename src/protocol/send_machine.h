#pragma once
// The send machine: one file, or every file a wildcard matches, to the other
// side, states S, F, D, Z and B, with the data sent through a sliding window
// when one was settled. SEND runs it, and the server to answer a GET.

#include <cstddef>
#include <string>

#include "protocol/transfer_context.h"

namespace varlin {

// The name the other side is to store the file under, when SEND gave one.
struct AsName {
  static constexpr std::size_t kMaxLength = 100;
  std::string text;
  bool given() const { return !text.empty(); }
};

// The whole transfer of the sender's file (pattern) to its end; false only
// when no file matched or the port would not open. The server enters here
// with state 'R' to answer a GET.
bool runSend(const TransferContext& context, const AsName& asName);

}  // namespace varlin
