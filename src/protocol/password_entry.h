#pragma once
// Reading the password of REMOTE CWD from the keyboard. Nothing typed is
// shown: a password must not stay readable on the screen or in a script's
// output, so the keys act without an echo (the bell still says when there
// is nothing left to rub out or no room for more).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/pc.h"

namespace varlin {

// The characters typed up to Enter, into `buffer`; the end of input ends
// the entry as Enter does. Nothing when Ctrl-C was typed or SIGINT came.
std::optional<std::size_t> readPassword(Pc& pc, std::span<std::uint8_t> buffer);

inline constexpr char kPasswordPrompt[] = " Password: ";

}  // namespace varlin
