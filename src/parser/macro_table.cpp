/*
 * Stores macro bodies back to back, each behind its length byte, and files each name in a keyword
 * table under its body's index. Index 0 is the built-in body, so definitions count from 1.
 */
#include "parser/macro_table.h"

#include <limits>

namespace varlin {

namespace {
// Length byte, name, "$" end mark and the 16-bit value.
constexpr int entrySize(std::string_view name) { return static_cast<int>(name.size()) + 4; }
}  // namespace

MacroTable::MacroTable() : keywords_{{"IBM", 0}} {}

MacroTable::DefineResult MacroTable::define(std::string_view name, std::string_view body) {
  // All limits are tested before anything changes, so a refused definition leaves no trace.
  if (macroCount_ == kMaxDefinitions) return DefineResult::TooManyMacros;
  if (entrySize(name) >= macroSpaceLeft_) return DefineResult::NoRoomInTable;
  // The length must fit in one byte, so a body holds at most 255 characters.
  if (body.size() > std::numeric_limits<std::uint8_t>::max() ||
      freePosition_ + 1 + body.size() > macroStore_.size())
    return DefineResult::NoRoomInStore;

  macroSpaceLeft_ -= entrySize(name);
  ++macroCount_;
  macroBodies_[macroCount_] = freePosition_;
  macroStore_[freePosition_++] = static_cast<std::uint8_t>(body.size());
  for (char c : body) macroStore_[freePosition_++] = c == ',' ? '\r' : static_cast<std::uint8_t>(c);
  keywords_.insertKeyword({std::string(name), static_cast<std::uint16_t>(macroCount_)});
  return DefineResult::Defined;
}

std::string_view MacroTable::body(std::uint16_t index) const {
  if (index == 0) return kIbmBody;
  if (index > macroCount_) return {};
  const std::size_t at = macroBodies_[index];
  return {reinterpret_cast<const char*>(macroStore_.data() + at + 1), macroStore_[at]};
}

}  // namespace varlin
