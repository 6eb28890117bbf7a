#pragma once
// The main command table, the LOCAL and SHOW subcommand tables, their help
// texts, and the dispatch from a table value to the command's routine.

#include <cstdint>
#include <string_view>

#include "parser/keyword_table.h"

namespace varlin {

class Program;

// Every command reached from a table: parse operands, confirm, act, and
// report success (true) or failure (false).
using CommandRoutine = bool (*)(Program&);

enum class CommandId : std::uint16_t {
  Bye, Connect, Close, Define, Delete, Directory, Do, Exit, Finish, Get, Help, Local, Log,
  Logout, Push, Receive, Remote, Run, Send, Server, Set, Show, Space, Status, Take,
  ShowKey, ShowMacro, If, Input, Leave, Output, Wait,
};

const KeywordTable& mainCommandTable();
const KeywordTable& localCommandTable();
const KeywordTable& showCommandTable();

inline constexpr std::string_view mainHelpText =
    "\r\nBYE\t\tCLOSE\t\tCONNECT\t\tDEFINE\t\t\r\nDELETE\t\tDIRECTORY\tDO\t\tEXIT\t\t"
    "\r\nFINISH\t\tGET\t\tHELP\t\tIF\t\t\r\nINPUT\t\tLEAVE\t\tLOCAL\t\tLOG\t\t"
    "\r\nLOGOUT\t\tOUTPUT\t\tPUSH\t\tQUIT\t\t\r\nRECEIVE\t\tREMOTE\t\tRUN\t\tSEND\t\t"
    "\r\nSERVER\t\tSET\t\tSHOW\t\tSPACE\t\t\r\nSTATUS\t\tTAKE\t\tWAIT";

inline constexpr std::string_view localHelpText =
    "\r\nDELETE file\r\nDIRECTORY [filespec]\r\nSPACE remaining on current disk"
    "\r\nRUN program\r\nPUSH to command interpreter";

CommandRoutine routineFor(CommandId id);

}  // namespace varlin
