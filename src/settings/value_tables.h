#pragma once
// The keyword tables of setting values: what SET accepts for each operand,
// and the names STATUS shows for stored values.

#include "parser/keyword_table.h"

namespace varlin {

const KeywordTable& onOffTable();
const KeywordTable& eofTable();
const KeywordTable& destinationTable();
const KeywordTable& blockCheckTable();
const KeywordTable& incompleteTable();
const KeywordTable& parityTable();
const KeywordTable& flowControlTable();
const KeywordTable& handshakeTable();
const KeywordTable& portTable();
const KeywordTable& speedTable();

}  // namespace varlin
