#pragma once
// REMOTE: a generic command (CWD, DELETE, DIRECTORY, HELP, SPACE, TYPE) or
// a host command (HOST) to a server, after a parameter exchange, with the
// server's reply shown on the screen.

#include <cstdint>
#include <span>
#include <string_view>

#include "parser/keyword_table.h"

namespace varlin {

class Program;

bool remoteCommand(Program& program);

// The I packet exchange. Success when the server answered, with its
// parameters (then in force) or with an Error packet.
bool exchangeInitInfo(Program& program);
// Sends the command (packet `type`, data field `field`) and shows the reply:
// the text of an ACK, of an Error packet, or the text or file stream that
// follows an X or S packet. Reports nothing back.
void sendServerCommand(Program& program, std::uint8_t type, std::span<const std::uint8_t> field);

// Each value is the packet type in the high byte and the generic letter
// (0 for HOST) in the low byte.
const KeywordTable& remoteCommandTable();

inline constexpr std::string_view remoteHelpText =
    "\r\nCWD connect to a directory\r\nDELETE a file\r\nDIRECTORY listing\r\nHELP\r\nHOST command"
    "\r\nSPACE in a directory\r\nTYPE a file";

}  // namespace varlin
