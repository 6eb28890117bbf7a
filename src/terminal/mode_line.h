#pragma once
// The mode line CONNECT shows on line 25 (77 characters at the PC's speeds), and the forms in
// which the escape character is named to the user.

#include <string>

#include "terminal/term_params.h"

namespace varlin {

inline constexpr std::size_t kModeLineLength = 77;

// Two characters: "^" and the letter 0x40 above a control character,
// otherwise a blank and the character.
std::string escapeCharPair(std::uint8_t escapeChar);
// For the banner: "Control-" and the letter for a control character,
// otherwise the character itself.
std::string escapeCharName(std::uint8_t escapeChar);

// Built from the parameter block each time it is drawn.
std::string modeLine(const TermParams& params);

}  // namespace varlin
