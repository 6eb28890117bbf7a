#pragma once
// The requests a client sends a server: the parameter exchange (an I
// packet), a generic or host command with the reply shown, the generic
// command that ends its service (LOGOUT, FINISH), and a GET's R packet with
// the files that answer it. Each command packet and the first reading of its
// reply go with the one-character check the server reads with.

#include <cstdint>
#include <span>
#include <string>

#include "protocol/transfer_context.h"

namespace varlin {

// At most this many R packets go out for one GET.
inline constexpr unsigned kMaxGetTries = 6;

// The I packet exchange. Success when the server answered, with its
// parameters (then in force) or with an Error packet.
bool exchangeInitInfo(const TransferContext& context);
// Sends the command (packet `type`, data field `field`) and shows the reply:
// the text of an ACK, of an Error packet, or the text or file stream that
// follows an X or S packet. Reports nothing back.
void sendServerCommand(const TransferContext& context, std::uint8_t type, std::span<const std::uint8_t> field);
// REMOTE's exchange: the parameters, then the command and its reply, the
// port closed after and the block check type in force before it back.
// `holdsPassword`: the debug display shows the field's data as "*".
void requestServerCommand(const TransferContext& context, std::uint8_t type, std::span<const std::uint8_t> field,
                          bool holdsPassword);
// The generic command L (LOGOUT) or F (FINISH). Success when the server
// acknowledged; the failure has been reported.
bool sendLogoutOrFinish(const TransferContext& context, std::uint8_t letter);
// GET's exchange: the transfer screen, the R packet asking for `remote`
// until an answer comes, and the receive machine on what it brings. False
// only when the port would not open.
bool requestFiles(const TransferContext& context, const std::string& remote);

}  // namespace varlin
