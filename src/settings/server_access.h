#pragma once
// What a client may do on this program's server beyond fetching and sending
// files: SET ACCESS. The password is kept only to be compared; it is never
// shown, and the bytes it leaves are cleared whenever it is replaced.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace varlin {

struct ServerAccess {
  static constexpr std::size_t kMaxPassword = 64;

  ServerAccess() = default;
  ServerAccess(const ServerAccess&) = default;
  ServerAccess& operator=(const ServerAccess&) = default;
  ~ServerAccess() { clearPassword(); }

  bool passwordSet() const { return passwordLength != 0; }
  void clearPassword() {
    password.fill(0);
    passwordLength = 0;
  }
  // False, with nothing changed, for one longer than kMaxPassword; an empty
  // one clears it.
  bool setPassword(std::span<const std::uint8_t> text) {
    if (text.size() > kMaxPassword) return false;
    clearPassword();
    std::copy(text.begin(), text.end(), password.begin());
    passwordLength = static_cast<std::uint8_t>(text.size());
    return true;
  }

  std::array<std::uint8_t, kMaxPassword> password{};
  std::uint8_t passwordLength = 0;  // 0: none set, CWD takes no password
  std::uint8_t deleteAllowed = 0;   // SET ACCESS DELETE ON

  friend bool operator==(const ServerAccess&, const ServerAccess&) = default;
};

}  // namespace varlin
