#pragma once
// A table of keywords in ascending byte order of their names, each standing
// for a 16-bit value (a command, a setting's value, a macro's body). The
// parser's abbreviation rules depend on the order.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace varlin {

struct Keyword {
  std::string name;  // upper case
  std::uint16_t value = 0;
};

class KeywordTable {
 public:
  KeywordTable() = default;
  // The entries are put in byte order of their names.
  KeywordTable(std::initializer_list<Keyword> entries);

  const std::vector<Keyword>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Keyword& operator[](std::size_t i) const { return entries_[i]; }

  // Puts a new entry at its place in the order; an entry of the same name is
  // overwritten instead.
  void insertKeyword(const Keyword& entry);

 private:
  std::vector<Keyword> entries_;
};

}  // namespace varlin
