/*
 * Keeps a keyword list in byte order of the names, sorting it once at construction and then
 * placing each later entry by a linear walk.
 */
#include "parser/keyword_table.h"

#include <algorithm>

namespace varlin {

KeywordTable::KeywordTable(std::initializer_list<Keyword> entries) : entries_(entries) {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Keyword& a, const Keyword& b) { return a.name < b.name; });
}

void KeywordTable::insertKeyword(const Keyword& entry) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const std::string& name = it->name;
    const std::size_t common = std::min(name.size(), entry.name.size());
    const int order = entry.name.compare(0, common, name, 0, common);
    // On a tie over the common length the shorter name goes first, so SET lands before SETUP.
    if (order < 0 || (order == 0 && entry.name.size() < name.size())) {
      entries_.insert(it, entry);
      return;
    }
    if (order == 0 && entry.name.size() == name.size()) {
      *it = entry;
      return;
    }
  }
  entries_.push_back(entry);
}

}  // namespace varlin
