/*
 * Maps drive letters to Linux directories and finds files there by blank-filled 8.3 names or by
 * their Linux names. Each search reads the directory afresh, turns every name into its 8.3 form
 * where it has one, and sorts the matches. Drive numbers count from 1, with 0 for the current
 * drive, while the array behind them counts from 0.
 */
#include "platform/files/disk.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/files/name_pattern.h"

namespace varlin {

namespace fs = std::filesystem;

Disk::Disk(fs::path startDirectory) { drives_[0] = std::move(startDirectory); }

bool Disk::mapDrive(char letter, const fs::path& directory) {
  // Either case will do: "c" gives index 2, which callers know as drive 3.
  const int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  if (index < 0 || index >= kDrives) return false;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) return false;
  drives_[index] = fs::absolute(directory, ec);
  return !ec;
}

bool Disk::driveExists(int drive) const {
  return drive >= 1 && drive <= kDrives && !drives_[drive - 1].empty();
}

bool Disk::setCurrentDrive(int drive) {
  if (!driveExists(drive)) return false;
  currentDrive_ = drive;
  return true;
}

fs::path Disk::directory(int drive) const {
  if (drive == 0) drive = currentDrive_;
  return driveExists(drive) ? drives_[drive - 1] : fs::path();
}

// Splits at the first dot and pads both parts with blanks: "read.me" becomes "READ", four blanks,
// "ME" and one blank. A name with a leading dot has an empty base and is refused, as is one with a
// second dot, a blank or a byte outside ASCII.
std::optional<FcbName> Disk::toFcbName(std::string_view name) {
  FcbName fcb;
  fcb.fill(' ');
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  if (ext.find('.') != std::string_view::npos) return std::nullopt;
  auto legal = [](unsigned char c) { return c > ' ' && c < 0x7F && c != '/'; };
  for (size_t i = 0; i < base.size(); ++i) {
    if (!legal(base[i])) return std::nullopt;
    fcb[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[i])));
  }
  for (size_t i = 0; i < ext.size(); ++i) {
    if (!legal(ext[i])) return std::nullopt;
    fcb[8 + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[i])));
  }
  return fcb;
}

std::string Disk::fromFcbName(const FcbName& name) {
  std::string text;
  for (int i = 0; i < 8 && name[i] != ' '; ++i) text.push_back(name[i]);
  if (name[8] != ' ') {
    text.push_back('.');
    for (int i = 8; i < 11 && name[i] != ' '; ++i) text.push_back(name[i]);
  }
  return text;
}

bool Disk::matches(const FcbName& pattern, const FcbName& name) {
  for (int i = 0; i < 11; ++i) {
    // "?" also matches the blank padding, so eleven of them match every name.
    if (pattern[i] == '?') continue;
    if (std::toupper(static_cast<unsigned char>(pattern[i])) != name[i]) return false;
  }
  return true;
}

std::vector<DirEntry> Disk::search(int drive, const FcbName& pattern) const {
  std::vector<DirEntry> found;
  const fs::path dir = directory(drive);
  if (dir.empty()) return found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string hostName = it->path().filename().string();
    const auto fcb = toFcbName(hostName);
    // Files whose names don't fit 8.3 can't be found this way; searchNames does list them.
    if (!fcb || !matches(pattern, *fcb)) continue;
    // Kept apart from the loop's own error code, so an entry whose type can't be read counts as no
    // directory and the scan goes on.
    std::error_code typeError;
    found.push_back(DirEntry{hostName, *fcb, it->is_directory(typeError)});
  }
  std::sort(found.begin(), found.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.fcbName < b.fcbName; });
  return found;
}

std::vector<DirEntry> Disk::searchNames(int drive, std::string_view pattern) const {
  std::vector<DirEntry> found;
  const fs::path dir = directory(drive);
  if (dir.empty()) return found;
  FcbName blank;
  blank.fill(' ');
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string hostName = it->path().filename().string();
    if (!nameMatches(pattern, hostName)) continue;
    std::error_code typeError;
    // A name with no 8.3 form is still listed, with an all-blank one.
    found.push_back(DirEntry{hostName, toFcbName(hostName).value_or(blank), it->is_directory(typeError)});
  }
  std::sort(found.begin(), found.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.hostName < b.hostName; });
  return found;
}

// Gives an existing file its spelling on disk, so README.TXT can lead to "readme.txt"; a new file
// gets the name as the 8.3 form spells it. The exact comparison is needed because a "?" in the
// name would make the search return other files too.
fs::path Disk::pathFor(int drive, const FcbName& name) const {
  const fs::path dir = directory(drive);
  const auto existing = search(drive, name);
  for (const DirEntry& entry : existing)
    if (entry.fcbName == name) return dir / entry.hostName;
  return dir / fromFcbName(name);
}

}  // namespace varlin
