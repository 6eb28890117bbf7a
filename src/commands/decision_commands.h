#pragma once
// IF and LEAVE: a command file that decides by how its commands went.

#include "parser/keyword_table.h"

namespace varlin {

class Program;

// IF SUCCESS command, IF FAILURE command, IF MATCHED n command: the command
// runs when the outcome of the one before says so; otherwise the rest of
// the line is passed over and the outcome is handed on to the next IF.
bool ifCommand(Program& program);
// LEAVE [n]: out of every command file and macro; outside an interactive
// session the program ends with exit status n (1 when none is given).
bool leaveCommand(Program& program);

const KeywordTable& ifConditionTable();

}  // namespace varlin
