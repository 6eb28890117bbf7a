#pragma once
// The keyword tables of setting values: what SET accepts for each operand,
// and the names STATUS shows for stored values.

#include <cstdint>

#include "parser/keyword_table.h"

namespace varlin {

const KeywordTable& onOffTable();
const KeywordTable& eofTable();
const KeywordTable& destinationTable();
const KeywordTable& blockCheckTable();
const KeywordTable& incompleteTable();
const KeywordTable& parityTable();
// Its value is XON/XOFF's pair of characters, or 0 for NONE, or this.
inline constexpr std::uint16_t kRtsCtsFlow = 0x8000;
const KeywordTable& flowControlTable();
const KeywordTable& handshakeTable();
const KeywordTable& portTable();
const KeywordTable& speedTable();
const KeywordTable& terminalTable();
const KeywordTable& namesTable();

}  // namespace varlin
