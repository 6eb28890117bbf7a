#pragma once
// The terminal type an exec: line's command is given: the program's own
// terminfo entry, installed next to the binary (build tree) or under the
// prefix it was installed to, so that full-screen programs on a local shell
// drive the emulator correctly without any set-up by the user.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlin {

inline constexpr const char* kTerminalEntryName = "varlin-h19";
// The VT102 mode's, with colour; installed beside the Heath-19's.
inline constexpr const char* kVt102TerminalEntryName = "varlin-vt102-color";

// The terminfo directory holding the entry for a binary in `binaryDir`:
// `binaryDir`/terminfo, else `binaryDir`/../share/terminfo; nothing when
// neither holds it.
std::optional<std::string> terminfoDirFor(const std::string& binaryDir);

// `environment` ("NAME=value" strings) as the child should have it: TERM
// set to `entryName` and TERMINFO_DIRS naming `terminfoDir` first, then the
// inherited directories, then the system's default; LC_CTYPE set to C (the
// emulated terminal is 7-bit), LC_ALL's language kept as LANG. Unchanged
// without a directory, so the child keeps the user's TERM and locale.
std::vector<std::string> childEnvironment(std::vector<std::string> environment,
                                          const std::optional<std::string>& terminfoDir,
                                          std::string_view entryName = kTerminalEntryName);

// The two above for this process (its binary found through /proc/self/exe).
std::vector<std::string> execLineEnvironment(std::string_view entryName = kTerminalEntryName);

}  // namespace varlin
