#pragma once
// SET: changes one setting, named by a subcommand.

#include <string_view>

#include "parser/keyword_table.h"

namespace varlin {

class Program;

const KeywordTable& setCommandTable();
// The SEND and RECEIVE parameters.
const KeywordTable& sendReceiveTable();
// The SET TRANSFER parameters.
const KeywordTable& transferTable();
// What SET ACCESS grants a client of SERVER.
const KeywordTable& accessTable();

inline constexpr std::string_view setHelpText =
    "\r\nACCESS for clients of SERVER\r\nBAUD rate\r\nBELL\r\nBLOCK-CHECK-TYPE\r\nDEBUG\r\nDEFAULT-DISK\r\nDESTINATION\r\nDTR on/off"
    "\r\nEND-OF-LINE character\r\nEOF CTRL-Z or NOCTRL-Z\r\nESCAPE character change"
    "\r\nFLOW-CONTROL\r\nHANDSHAKE\r\nHEATH-19\r\nINCOMPLETE file\r\nKEY"
    "\r\nLOCAL-ECHO echoing (half-duplex)\r\nNAMES of files, CONVERTED or LITERAL\r\nPARITY type\r\nPORT for communication"
    "\r\nPROMPT\r\nRECEIVE parameter\r\nREMOTE on/off\r\nRTS on/off\r\nSEND parameter\r\nTAKE-ECHO"
    "\r\nTERMINAL type HEATH-19 or VT102\r\nTIMER\r\nTRANSFER parameter\r\nWARNING";

// Fails only on Ctrl-C at the subcommand: a subcommand that refuses its
// operand says so itself, so SET never draws "?Not confirmed".
bool setCommand(Program& program);

}  // namespace varlin
