#pragma once
// Byte strings for protocol tests: packets and fields are bytes, and
// embedded zeros and control characters must survive.

#include <cstdint>
#include <string_view>
#include <vector>

namespace varlin::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace varlin::test
