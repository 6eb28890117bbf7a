// The macro table's limits and its sorted name table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/macro_table.h"

namespace varlin {
namespace {

using Result = MacroTable::DefineResult;

// The names keep the table's own order, so comparing the result with a literal list checks the
// sorting as well as the contents.
std::vector<std::string> namesOf(const MacroTable& macros) {
  std::vector<std::string> names;
  for (const Keyword& entry : macros.macroKeywordTable().entries()) names.push_back(entry.name);
  return names;
}

// The built-in macro has body index 0 and is not charged to the 100 bytes of name room, so defined
// macros are numbered from 1.
TEST(MacroTable, StartsWithIbm) {
  const MacroTable macros;
  EXPECT_EQ(namesOf(macros), std::vector<std::string>{"IBM"});
  EXPECT_EQ(macros.body(0), MacroTable::kIbmBody);
  EXPECT_EQ(macros.body(0).size(), 79u);
  EXPECT_EQ(macros.macroSpaceLeft(), 100);
}

// A shorter name sorts before a longer one that begins with it, as IB, IBM, IBMX, and digits come
// before letters. ZED is defined twice but must be listed once.
TEST(MacroTable, NamesStaySortedByteByByte) {
  MacroTable macros;
  for (const char* name : {"ZED", "A", "IB", "IBMX", "AB", "I", "1", "ZED"})
    ASSERT_EQ(macros.define(name, "x"), Result::Defined) << name;
  EXPECT_EQ(namesOf(macros),
            (std::vector<std::string>{"1", "A", "AB", "I", "IB", "IBM", "IBMX", "ZED"}));
}

TEST(MacroTable, CommasSeparateCommands) {
  MacroTable macros;
  ASSERT_EQ(macros.define("X", "set bell off,status"), Result::Defined);
  // Entry 0 is IBM and entry 1 is X; the entry's value is the index of its body.
  EXPECT_EQ(macros.body(macros.macroKeywordTable()[1].value), "set bell off\rstatus");
}

// Each definition of "X" costs 4 bytes plus one letter, and the second is charged again although
// the name is already listed. It counts as a macro too, so the count is 2 and 90 bytes are left.
TEST(MacroTable, RedefinitionPointsAtTheNewBodyAndUsesFreshRoom) {
  MacroTable macros;
  ASSERT_EQ(macros.define("X", "old"), Result::Defined);
  ASSERT_EQ(macros.define("X", "new"), Result::Defined);
  EXPECT_EQ(namesOf(macros), (std::vector<std::string>{"IBM", "X"}));
  EXPECT_EQ(macros.body(macros.macroKeywordTable()[1].value), "new");
  EXPECT_EQ(macros.macroCount(), 2);
  EXPECT_EQ(macros.macroSpaceLeft(), 100 - 2 * 5);
}

TEST(MacroTable, TwentyDefinitionsAtMost) {
  MacroTable macros;
  // Empty names take 4 bytes of the table each, so the count runs out first.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(macros.define("", "x"), Result::Defined) << i;
  // Twenty empty names used 80 of the 100 bytes, so the 5 bytes for "N" would still fit and the
  // refusal comes from the count.
  EXPECT_EQ(macros.define("N", "x"), Result::TooManyMacros);
  EXPECT_EQ(namesOf(macros), (std::vector<std::string>{"", "IBM"}));
}

// Four names of 20 letters take 4 × 24 = 96 bytes and leave 4. An entry must be smaller than the
// room left, so even the 4 bytes of an empty name are refused, and refused names don't raise the
// count.
TEST(MacroTable, NameTableRoom) {
  MacroTable macros;
  const std::string longName(19, 'N');  // with one more letter, 24 bytes an entry
  for (char last : {'A', 'B', 'C', 'D'})
    ASSERT_EQ(macros.define(longName + last, "x"), Result::Defined);
  EXPECT_EQ(macros.define("Q", "x"), Result::NoRoomInTable);  // 5 bytes, not below 4 left
  EXPECT_EQ(macros.define("", "x"), Result::NoRoomInTable);   // 4 bytes, not below 4 left
  EXPECT_EQ(macros.macroCount(), 4);
}

// Seven bodies take 7 × 256 = 1792 of 2000 bytes, leaving 208. The last body has 207 characters
// plus its length byte and fills the store exactly, so unlike the name table the store may be used
// to its last byte.
TEST(MacroTable, StoreRoom) {
  MacroTable macros;
  const std::string body(255, 'b');  // 256 bytes with its length
  for (char name = 'A'; name < 'H'; ++name)
    ASSERT_EQ(macros.define(std::string(1, name), body), Result::Defined);
  EXPECT_EQ(macros.define("H", body), Result::NoRoomInStore);
  EXPECT_EQ(macros.define("H", std::string(256, 'b')), Result::NoRoomInStore);
  EXPECT_EQ(macros.macroCount(), 7);
  EXPECT_EQ(macros.body(7), body);
  // What is left still takes a body that fits.
  EXPECT_EQ(macros.define("H", std::string(2000 - 7 * 256 - 1, 'b')), Result::Defined);
}

}  // namespace
}  // namespace varlin
