#include "platform/screen/terminal_entry.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>

extern char** environ;

namespace varlin {
namespace {

// ncurses files entries by their first letter, or by its hex code on
// file systems that do not tell case apart.
bool holdsEntry(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::string name = kTerminalEntryName;
  return std::filesystem::is_regular_file(dir / name.substr(0, 1) / name, ec) ||
         std::filesystem::is_regular_file(dir / "76" / name, ec);
}

// Removes "NAME=..." from `environment` and returns its value, if it was there.
std::optional<std::string> takeVariable(std::vector<std::string>& environment,
                                        std::string_view name) {
  std::optional<std::string> value;
  for (auto it = environment.begin(); it != environment.end();) {
    if (it->size() > name.size() && it->compare(0, name.size(), name) == 0 &&
        (*it)[name.size()] == '=') {
      value = it->substr(name.size() + 1);
      it = environment.erase(it);
    } else {
      ++it;
    }
  }
  return value;
}

}  // namespace

std::optional<std::string> terminfoDirFor(const std::string& binaryDir) {
  const std::filesystem::path base(binaryDir);
  for (const std::filesystem::path& dir : {base / "terminfo", base / ".." / "share" / "terminfo"}) {
    if (holdsEntry(dir)) return dir.lexically_normal().string();
  }
  return std::nullopt;
}

std::vector<std::string> childEnvironment(std::vector<std::string> environment,
                                          const std::optional<std::string>& terminfoDir,
                                          std::string_view entryName) {
  if (!terminfoDir) return environment;
  takeVariable(environment, "TERM");
  const std::optional<std::string> inherited = takeVariable(environment, "TERMINFO_DIRS");
  std::string dirs = *terminfoDir + ":";
  // The empty entry at the end stands for the system's own directories.
  if (inherited && !inherited->empty()) dirs += *inherited + (inherited->back() == ':' ? "" : ":");
  environment.push_back("TERM=" + std::string(entryName));
  environment.push_back("TERMINFO_DIRS=" + dirs);
  // The emulated terminal shows 7-bit characters: a UTF-8 locale would have
  // programs draw boxes and quotes in bytes it turns into letters. Only the
  // character type goes to C; a language LC_ALL gave stays, as LANG.
  const std::optional<std::string> all = takeVariable(environment, "LC_ALL");
  if (all && !all->empty()) {
    takeVariable(environment, "LANG");
    environment.push_back("LANG=" + *all);
  }
  takeVariable(environment, "LC_CTYPE");
  environment.push_back("LC_CTYPE=C");
  return environment;
}

std::vector<std::string> execLineEnvironment(std::string_view entryName) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
  std::error_code ec;
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return environment;
  return childEnvironment(std::move(environment), terminfoDirFor(binary.parent_path().string()), entryName);
}

}  // namespace varlin
