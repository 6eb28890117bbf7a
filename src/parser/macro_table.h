#pragma once
// The macros DEFINE makes and DO runs: a sorted keyword table of names whose
// values index the bodies, and a fixed store that holds the bodies one after
// another. Nothing is ever removed; a redefinition uses fresh room.

#include <array>
#include <cstdint>
#include <string_view>

#include "parser/keyword_table.h"

namespace varlin {

class MacroTable {
 public:
  static constexpr int kMaxDefinitions = 20;
  static constexpr int kTableSpace = 100;       // bytes free in the name table at start
  static constexpr std::size_t kStoreSize = 2000;
  static constexpr std::string_view kIbmBody =
      "set timer on\rset parity mark\rset local-echo on\rset handshake xon\rset flow none\r";

  enum class DefineResult { Defined, TooManyMacros, NoRoomInTable, NoRoomInStore };

  MacroTable();

  // `name` in upper case; commas in `body` become CRs, so they separate the
  // macro's commands. On anything but Defined nothing has changed.
  DefineResult define(std::string_view name, std::string_view body);

  const KeywordTable& macroKeywordTable() const { return keywords_; }
  std::string_view body(std::uint16_t index) const;
  int macroCount() const { return macroCount_; }
  int macroSpaceLeft() const { return macroSpaceLeft_; }

 private:
  KeywordTable keywords_;
  int macroSpaceLeft_ = kTableSpace;
  int macroCount_ = 0;
  // Where each DEFINEd body starts in the store: its length byte.
  std::array<std::size_t, kMaxDefinitions + 1> macroBodies_{};
  std::array<std::uint8_t, kStoreSize> macroStore_{};
  std::size_t freePosition_ = 0;
};

}  // namespace varlin
