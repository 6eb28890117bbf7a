#include "exit_status.h"

namespace varlin {

bool isRefusalMessage(std::string_view text) {
  const auto start = text.find_first_not_of("\r\n");
  if (start == std::string_view::npos || start == 0) return false;
  text.remove_prefix(start);
  return text.starts_with('?') && !text.starts_with("?Warning: ");
}

}  // namespace varlin
