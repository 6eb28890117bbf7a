#pragma once
// DOS drives on Linux: each drive letter maps to a directory. A: is the
// directory current at start-up. Directory searches work as DOS's file
// control block search does: an 11-character pattern ("?" = any character)
// against the entries whose names fit 8.3, case-insensitively.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlin {

// Name and extension of a file control block: 8 + 3 characters, blank-filled.
using FcbName = std::array<char, 11>;

struct DirEntry {
  std::string hostName;  // the name as it stands in the directory
  FcbName fcbName;       // the same name in upper-case 8.3 form
  bool isDirectory = false;
};

class Disk {
 public:
  static constexpr int kDrives = 26;

  // A: is `startDirectory`, and the current drive.
  explicit Disk(std::filesystem::path startDirectory);

  // Maps a drive letter (A-Z, either case) to a directory; false for a bad
  // letter or a directory that does not exist.
  bool mapDrive(char letter, const std::filesystem::path& directory);
  // 1 = A ... 26 = Z.
  bool driveExists(int drive) const;
  int currentDrive() const { return currentDrive_; }
  bool setCurrentDrive(int drive);
  // The drive's directory (0 = the current drive); empty when not mapped.
  std::filesystem::path directory(int drive) const;

  // Entries of the drive's directory whose 8.3 names match the pattern,
  // sorted by name so batches go in a stable order.
  std::vector<DirEntry> search(int drive, const FcbName& pattern) const;
  // Under SET NAMES LITERAL: every entry whose name as it stands matches
  // `pattern` (name_pattern.h), sorted by name in byte order. An entry
  // whose name fits 8.3 carries that form too; others a blank one.
  std::vector<DirEntry> searchNames(int drive, std::string_view pattern) const;

  // The path of the file an FCB name stands for on a drive: the existing
  // entry of that name in any case, or the upper-case 8.3 name for a new one.
  std::filesystem::path pathFor(int drive, const FcbName& name) const;

  // "FOO.TXT" -> "FOO     TXT"; empty when the name does not fit 8.3.
  static std::optional<FcbName> toFcbName(std::string_view name);
  // "FOO     TXT" -> "FOO.TXT" ("FOO" when the extension is blank).
  static std::string fromFcbName(const FcbName& name);
  static bool matches(const FcbName& pattern, const FcbName& name);

 private:
  std::array<std::filesystem::path, kDrives> drives_;
  int currentDrive_ = 1;
};

}  // namespace varlin
