#pragma once
// REMOTE: a generic command (CWD, DELETE, DIRECTORY, HELP, SPACE, TYPE) or
// a host command (HOST) to a server, after a parameter exchange, with the
// server's reply shown on the screen.

#include <string_view>

#include "parser/keyword_table.h"

namespace varlin {

class Program;

bool remoteCommand(Program& program);

// Each value is the packet type in the high byte and the generic letter
// (0 for HOST) in the low byte.
const KeywordTable& remoteCommandTable();

inline constexpr std::string_view remoteHelpText =
    "\r\nCWD connect to a directory\r\nDELETE a file\r\nDIRECTORY listing\r\nHELP\r\nHOST command"
    "\r\nSPACE in a directory\r\nTYPE a file";

}  // namespace varlin
