/*
 * Resolves a name to a file by building one candidate path at a time and returning the first that
 * exists. A typed relative path holding a slash is joined to the current directory, then goes
 * through the same search as other names.
 */
#include "platform/process/find_on_path.h"

#include <sys/stat.h>

namespace varlin {
namespace {

constexpr std::size_t kMaxCandidate = 99;

// A file exists when its attributes can be read: directories count too.
bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::optional<std::string> findOnPath(std::string_view name, std::string_view pathValue,
                                      const std::filesystem::path& currentDir) {
  const std::string bare(name);
  if (bare.find('/') != std::string::npos) {
    if (exists(bare)) return bare;
    return std::nullopt;
  }
  std::string list(pathValue);
  if (list.empty()) list = currentDir.string();
  std::size_t start = 0;
  // The <= keeps a trailing empty element: "/bin:" has size 5, so start reaches 5 for one more
  // pass, which tries the current directory.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string candidate = list.substr(start, end - start);
    // An empty element is the current directory, as a shell takes it.
    if (candidate.empty()) candidate = currentDir.string();
    if (candidate.back() != '/') candidate.push_back('/');
    candidate += bare;
    // The limit applies only here; a name with a slash and the last try in currentDir are tested
    // at any length.
    if (candidate.size() <= kMaxCandidate && exists(candidate)) return candidate;
    start = end + 1;
  }
  const std::string inCurrent = (currentDir / bare).string();
  if (exists(inCurrent)) return inCurrent;
  return std::nullopt;
}

std::optional<std::string> findTypedName(std::string_view name, std::string_view pathValue,
                                         const std::filesystem::path& currentDir) {
  // With currentDir "/home", "sub/x" becomes "/home/sub/x", whose slash makes findOnPath test it
  // alone.
  if (!name.empty() && name.front() != '/' && name.find('/') != std::string_view::npos)
    return findOnPath((currentDir / name).string(), pathValue, currentDir);
  return findOnPath(name, pathValue, currentDir);
}

}  // namespace varlin
