#pragma once
// What the transfer machines work with: the parts packets go over and the
// engines built on them, each owned by the program and handed down. A
// machine reaches nothing else; what goes upward goes through `print`, the
// packet layer's interrupt handler and the file sides' error packets, which
// the program wires.

#include <functional>
#include <string_view>

#include "protocol/file_receiver.h"
#include "protocol/file_sender.h"
#include "protocol/packet_layer.h"
#include "protocol/transfer_parts.h"

namespace varlin {

struct TransferContext : TransferParts {
  PacketLayer& packets;
  FileSender& sender;
  FileReceiver& receiver;
  // The machines' messages to the console: through the program, for which
  // a "?" message is the failure of the command it comes from.
  std::function<void(std::string_view)> print;
};

}  // namespace varlin
