#pragma once
// Finds a file along PATH, then by its bare name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varlin {

// `pathValue` is PATH's value (directories separated by ":"); `currentDir` is
// the current directory of the default drive, searched by its absolute path
// when PATH is empty and by the bare name last. A name holding "/" is tested
// alone. A candidate path longer than 99 characters cannot be built and is
// passed over.
std::optional<std::string> findOnPath(std::string_view name, std::string_view pathValue,
                                      const std::filesystem::path& currentDir);

// findOnPath for a name typed in a command: a relative path holding "/"
// names a file below the current drive's directory, as a bare name does.
std::optional<std::string> findTypedName(std::string_view name, std::string_view pathValue,
                                         const std::filesystem::path& currentDir);

}  // namespace varlin
