#include "commands/local_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/files/name_pattern.h"
#include "platform/process/find_on_path.h"
#include "platform/process/child_process.h"
#include "program.h"
#include "protocol/drive_files.h"

namespace varlin {
namespace {

constexpr std::string_view kHelpDeleteSpec = " File specification (possibly wild) ";
constexpr std::string_view kHelpDirectorySpec =
    " File specification (possibly wild) with optional path name ";
constexpr std::string_view kHelpProgram = " File specification with optional path name ";

const KeywordTable& noYesTable() {
  static const KeywordTable table{{"NO", 0}, {"YES", 1}};
  return table;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Blanks separate the words; a stretch in double quotes belongs to its word,
// blanks and all, and loses its quotes. Nothing else is special: "$", "*"
// and the like reach the program as they were typed.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

struct DosPattern {
  int drive = 0;  // 0: the current drive
  FcbName name{};
  std::string names;  // under SET NAMES LITERAL, the pattern of names
  bool wild = false;
  bool driveOnly = false;
};

// A leading "X:" goes into the pattern's drive and off the text; false for
// a drive that is not mapped.
bool takeDrive(std::string_view& text, const Disk& disk, DosPattern& pattern) {
  if (text.size() < 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) return true;
  pattern.drive = std::toupper(static_cast<unsigned char>(text[0])) - 'A' + 1;
  text.remove_prefix(2);
  return disk.driveExists(pattern.drive);
}

// "[X:]NAME.EXT" with "*", "?" and "=" as wildcards, the way a file
// specification reads it; nothing for text that is no such specification
// (a path, a long name, a drive that is not mapped). A drive alone has no
// name at all.
std::optional<DosPattern> dosPattern(std::string_view text, const Disk& disk) {
  DosPattern pattern;
  pattern.name.fill(' ');
  if (!takeDrive(text, disk, pattern)) return std::nullopt;
  if (text.empty()) {
    pattern.driveOnly = true;
    return pattern;
  }
  const auto dot = text.find('.');
  const std::string_view base = text.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return std::nullopt;
  auto fill = [&](std::string_view part, std::size_t first, std::size_t width) {
    std::size_t i = 0;
    for (char c : part) {
      if (c == '*') {
        std::fill(pattern.name.begin() + first + i, pattern.name.begin() + first + width, '?');
        pattern.wild = true;
        return true;  // what follows a "*" adds nothing
      }
      const auto byte = static_cast<unsigned char>(c);
      if (i == width || byte <= ' ' || byte >= 0x7F || c == '/') return false;
      if (c == '?' || c == '=') pattern.wild = true;
      pattern.name[first + i++] = c == '=' ? '?' : static_cast<char>(std::toupper(byte));
    }
    return true;
  };
  if (!fill(base, 0, 8) || !fill(ext, 8, 3)) return std::nullopt;
  return pattern;
}

// "[X:]NAME" with a name as Linux has it, "*" and "?" as wildcards;
// nothing for a path or a drive that is not mapped.
std::optional<DosPattern> namesPattern(std::string_view text, const Disk& disk) {
  DosPattern pattern;
  if (!takeDrive(text, disk, pattern)) return std::nullopt;
  if (text.empty()) {
    pattern.driveOnly = true;
    return pattern;
  }
  if (text.find('/') != std::string_view::npos) return std::nullopt;
  pattern.names = std::string(text);
  pattern.wild = isWildName(text);
  return pattern;
}

// Regular files only: a directory, or a symlink to anything anywhere, is
// never erased.
std::vector<std::string> regularFiles(int directory, const std::vector<DirEntry>& entries) {
  std::vector<std::string> files;
  for (const DirEntry& entry : entries) {
    struct stat info {};
    if (fstatat(directory, entry.hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
      files.push_back(entry.hostName);
  }
  return files;
}

// Tried before the terminal is handed over, so that the common failures
// leave the screen alone.
bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The answer to "Really erase *.*? ": nothing when it was not given (Ctrl-C,
// or more than the answer on the line).
std::optional<bool> reallyErase(Program& program) {
  return program.comnd.runFromPrompt("Really erase *.*? ", [&]() -> std::optional<bool> {
    const auto answer = program.comnd.parseKeyword(noYesTable(), std::nullopt);
    if (!answer || !program.comnd.confirm()) return std::nullopt;
    return *answer == 1;
  });
}

}  // namespace

bool deleteCommand(Program& program) {
  FileSpec spec;
  if (!program.comnd.parseFileSpec(spec, kHelpDeleteSpec)) return false;
  if (!program.comnd.confirm()) return false;
  const bool everything = spec.isLiteral
                              ? spec.literal == "*" || spec.literal == "*.*"
                              : std::all_of(spec.name.begin(), spec.name.end(), [](char c) { return c == '?'; });
  if (everything) {
    const auto yes = reallyErase(program);
    if (!yes) return false;
    if (!*yes) return true;
  }
  Disk& disk = program.pc.disk;
  // Each name is erased relative to the directory it was found in.
  const UniqueFd directory = openDriveDirectory(disk, spec.drive);
  const auto entries = spec.isLiteral ? disk.searchNames(spec.drive, spec.literal) : disk.search(spec.drive, spec.name);
  const auto files = directory ? regularFiles(directory.get(), entries) : std::vector<std::string>();
  if (files.empty()) {
    program.print("\r\nFile(s) not found");
    program.noteFailure();
    return true;
  }
  bool erasedAny = false;
  for (const std::string& file : files) {
    // An entry swapped for a directory meanwhile is refused by unlinkat.
    if (unlinkat(directory.get(), file.c_str(), 0) == 0) {
      erasedAny = true;
    } else {
      program.print("\r\n?Unable to erase " + file + ": " + std::strerror(errno));
    }
  }
  if (erasedAny) program.print("\r\nFile(s) erased");
  return true;
}

bool directoryCommand(Program& program) {
  const auto typed = program.comnd.parseText(kHelpDirectorySpec);
  if (!typed) return false;
  const bool literal = program.flags.literalNames != 0;
  const std::string_view operand = trimBlanks(literal ? withoutQuotes(*typed) : std::string_view(*typed));
  std::vector<std::string> words{"ls", "-l"};
  int drive = 0;
  if (!operand.empty()) {
    const auto pattern = literal ? namesPattern(operand, program.pc.disk) : dosPattern(operand, program.pc.disk);
    if (!pattern) {
      words.push_back("--");
      words.emplace_back(operand);
    } else if (!pattern->driveOnly) {
      drive = pattern->drive;
      const auto found =
          literal ? program.pc.disk.searchNames(drive, pattern->names) : program.pc.disk.search(drive, pattern->name);
      if (found.empty()) {
        program.print("\r\nFile(s) not found");
        program.noteFailure();
        return true;
      }
      // A wildcard lists entries; one name of a directory lists what it holds.
      if (pattern->wild) words.push_back("-d");
      words.push_back("--");
      for (const DirEntry& entry : found) words.push_back(entry.hostName);
    } else {
      drive = pattern->drive;  // its whole directory, as DIRECTORY alone lists the current one
    }
  }
  runProgram(program, std::move(words), drive, ChildView::Console);
  return true;
}

bool spaceCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  runProgram(program, {"df", "-h", "."}, 0, ChildView::Console);
  return true;
}

bool runCommand(Program& program) {
  const auto typed = program.comnd.parseText(kHelpProgram);
  if (!typed) return false;
  auto words = splitWords(*typed);
  if (words.empty()) {
    program.print("\r\nMust specify program name");
    program.noteFailure();
    return true;
  }
  runProgram(program, std::move(words), 0, ChildView::TerminalHeld);
  return true;
}

bool pushCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  runProgram(program, {program.system.comspecValue}, 0, ChildView::Terminal);
  return true;
}

void runProgram(Program& program, std::vector<std::string> words, int drive, ChildView view) {
  const Disk& disk = program.pc.disk;
  const auto path = findTypedName(words.front(), program.system.pathValue, disk.directory(0));
  ChildOutcome outcome = ChildOutcome::NotStarted;
  if (path && isExecutableFile(*path)) {
    const ChildProgram child{*path, std::move(words), disk.directory(drive)};
    outcome = view == ChildView::Console
                  ? runCaptured(program.pc, child)
                  : runOnTerminal(program.pc, child, view == ChildView::TerminalHeld);
  }
  if (outcome == ChildOutcome::NotStarted) {
    program.print("\r\nUnable to execute program");
    program.noteFailure();
  }
}

}  // namespace varlin
