#include "protocol/server_generic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "platform/files/name_pattern.h"
#include "protocol/drive_files.h"
#include "protocol/requested_file.h"
#include "protocol/wire.h"

namespace varlin {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::string_view asText(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The arguments after the letter: a length character (length + 32), then
// that many characters. One that claims more than is there has what is.
std::vector<Bytes> argumentsOf(Bytes field) {
  std::vector<Bytes> arguments;
  std::size_t pos = 1;
  while (pos < field.size()) {
    const std::size_t length = unchar(field[pos++]);
    const std::size_t taken = std::min(length, field.size() - pos);
    arguments.push_back(field.subspan(pos, taken));
    pos += taken;
  }
  return arguments;
}

// The regular files a request names on a drive, found as a GET finds them.
struct Match {
  int drive = 0;
  std::string shown;  // the drive and pattern, as the reply names them
  std::vector<std::string> names;
  bool refused = false;
};

bool isRegularEntry(int directory, const std::string& name) {
  struct stat status{};
  return fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// Blanks around it and one pair of double quotes dropped.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// "." or "..", with or without a drive: a directory, never a file served.
bool namesADirectory(std::string_view text) {
  text = trimmed(text);
  if (text.size() >= 2 && text[1] == ':') text.remove_prefix(2);
  return text == "." || text == "..";
}

Match matchRequest(const ServerGenericContext& context, std::string_view text) {
  Match match;
  const Disk& disk = context.disk;
  std::vector<DirEntry> entries;
  if (context.literalNames) {
    RequestedName request = parseRequestedName(text);
    if (request.namesAPath || namesADirectory(text) || (request.drive != 0 && !disk.driveExists(request.drive))) {
      match.refused = true;
      return match;
    }
    if (request.pattern.empty()) request.pattern = "*";
    match.drive = request.drive;
    entries = disk.searchNames(request.drive, request.pattern);
  } else {
    RequestedFile request = parseRequestedFile(text);
    if (request.namesAPath || namesADirectory(text) || (request.drive != 0 && !disk.driveExists(request.drive))) {
      match.refused = true;
      return match;
    }
    if (std::all_of(request.name.begin(), request.name.end(), [](char c) { return c == ' '; })) request.name.fill('?');
    match.drive = request.drive;
    entries = disk.search(request.drive, request.name);
  }
  // The drive served and the files asked for, as the client typed them.
  std::string_view asked = trimmed(text);
  if (asked.size() >= 2 && asked[1] == ':') asked.remove_prefix(2);
  if (asked.empty()) asked = context.literalNames ? "*" : "*.*";
  const int drive = match.drive != 0 ? match.drive : disk.currentDrive();
  match.shown = std::string(1, static_cast<char>('A' + drive - 1)) + ":" + std::string(asked);
  const UniqueFd directory = openDriveDirectory(disk, match.drive);
  if (!directory) return match;
  for (const DirEntry& entry : entries)
    if (!entry.isDirectory && isRegularEntry(directory.get(), entry.hostName)) match.names.push_back(entry.hostName);
  return match;
}

// As DOS listed a file: name, size, date and time on the 12-hour clock.
std::string directoryLine(const std::string& name, const struct stat& status, bool literal) {
  std::string line;
  if (literal) {
    line = name;
  } else {
    const auto fcb = Disk::toFcbName(name).value_or(FcbName{});
    line.append(fcb.begin(), fcb.begin() + 8);
    line += ' ';
    line.append(fcb.begin() + 8, fcb.end());
  }
  std::tm when{};
  const std::time_t mtime = status.st_mtime;
  localtime_r(&mtime, &when);
  const int hour = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
  char rest[80];
  std::snprintf(rest, sizeof rest, "\t %lld\t %2d-%02d-%02d\t%2d:%02d%c\r\n", static_cast<long long>(status.st_size),
                when.tm_mon + 1, when.tm_mday, when.tm_year % 100, hour, when.tm_min, when.tm_hour < 12 ? 'a' : 'p');
  return line + rest;
}

void serveDirectory(ServerGenericContext& context, std::string_view spec) {
  const Match match = matchRequest(context, spec);
  if (match.refused) return context.refuse(kServedIllegalName);
  std::vector<ReplyPart> parts(1);
  parts[0].header = match.shown;
  const UniqueFd directory = openDriveDirectory(context.disk, match.drive);
  for (const std::string& name : match.names) {
    struct stat status{};
    if (directory && fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
      parts[0].text += directoryLine(name, status, context.literalNames);
  }
  if (parts[0].text.empty()) return context.refuse(kServedFileNotFound);
  context.sendText(parts);
}

void serveType(ServerGenericContext& context, std::string_view spec) {
  if (trimmed(spec).empty()) return context.refuse(kServedFileNotFound);
  const Match match = matchRequest(context, spec);
  if (match.refused) return context.refuse(kServedIllegalName);
  const UniqueFd directory = openDriveDirectory(context.disk, match.drive);
  std::vector<ReplyPart> parts;
  for (const std::string& name : match.names) {
    // Opened without following a link and without blocking on a FIFO put
    // in its place since the search; only a regular file is sent.
    UniqueFd file(::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status{};
    if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    ReplyPart part;
    part.header = name;
    part.file = std::move(file);
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return context.refuse(kServedFileNotFound);
  context.sendText(parts);
}

// The drive a text names: "B:" or "B", either case; 0 for none given.
std::optional<int> driveNamed(const Disk& disk, std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return 0;
  if (text.size() > 2 || (text.size() == 2 && text[1] != ':') || !std::isalpha(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  const int drive = std::toupper(static_cast<unsigned char>(text[0])) - 'A' + 1;
  if (!disk.driveExists(drive)) return std::nullopt;
  return drive;
}

std::string driveText(int drive) { return std::string(1, static_cast<char>('A' + drive - 1)) + ":"; }

void serveSpace(ServerGenericContext& context, std::string_view argument) {
  const auto named = driveNamed(context.disk, argument);
  if (!named) return context.refuse(kServedIllegalName);
  const int drive = *named != 0 ? *named : context.disk.currentDrive();
  struct statvfs space{};
  if (statvfs(context.disk.directory(drive).c_str(), &space) != 0) return context.refuse(kServedFileNotFound);
  const unsigned long long bytes = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
  context.acknowledge(driveText(drive) + " " + std::to_string(bytes) + " bytes free");
}

void serveHelp(ServerGenericContext& context) {
  std::string drives;
  for (int drive = 1; drive <= Disk::kDrives; ++drive)
    if (context.disk.driveExists(drive)) drives += (drives.empty() ? "" : " ") + driveText(drive);
  std::string text = "Varlin-MS server: files of the drives " + drives + ", now " +
                     driveText(context.disk.currentDrive()) + ", by their " +
                     (context.literalNames ? "names as they stand" : "8.3 names") + "\r\n";
  text += "  GET, SEND      files from and to the drive\r\n";
  text += "  REMOTE DIRECTORY [files], TYPE files, SPACE, HELP\r\n";
  text += std::string("  REMOTE CWD B:  another drive") + (context.access.passwordSet() ? ", with the password" : "") + "\r\n";
  text += std::string("  REMOTE DELETE files") + (context.access.deleteAllowed ? "" : " (not allowed)") + "\r\n";
  text += "  FINISH, LOGOUT, BYE  end server mode\r\n";
  std::vector<ReplyPart> parts(1);
  parts[0].header = "HELP";
  parts[0].text = std::move(text);
  context.sendText(parts);
}

void serveCwd(ServerGenericContext& context, const std::vector<Bytes>& arguments) {
  const Bytes directory = arguments.empty() ? Bytes() : arguments[0];
  const bool passwordOffered = arguments.size() >= 2;
  // Compared whatever else the request holds, so the time taken says
  // nothing of the password.
  const bool passwordRight = passwordMatches(context.access, passwordOffered ? arguments[1] : Bytes());
  if (context.access.passwordSet() ? !passwordRight : passwordOffered) return context.refuse(kNotAllowed);
  const auto named = driveNamed(context.disk, asText(directory));
  if (!named) return context.refuse(kServedIllegalName);
  const int drive = *named != 0 ? *named : context.homeDrive;
  context.disk.setCurrentDrive(drive);
  context.acknowledge("Default disk: " + driveText(drive));
}

void serveDelete(ServerGenericContext& context, std::string_view spec) {
  if (!context.access.deleteAllowed) return context.refuse(kNotAllowed);
  if (trimmed(spec).empty()) return context.refuse(kServedFileNotFound);
  const Match match = matchRequest(context, spec);
  if (match.refused) return context.refuse(kServedIllegalName);
  // Only on the served drive.
  if (match.drive != 0 && match.drive != context.disk.currentDrive()) return context.refuse(kNotAllowed);
  const UniqueFd directory = openDriveDirectory(context.disk, 0);
  bool erased = false;
  for (const std::string& name : match.names) {
    // Checked once more just before: an entry swapped for a link or a
    // directory since the search stays (unlinkat leaves a directory, and
    // would take away a link itself, never what it points to).
    if (directory && isRegularEntry(directory.get(), name) && ::unlinkat(directory.get(), name.c_str(), 0) == 0)
      erased = true;
  }
  if (!erased) return context.refuse(kServedFileNotFound);
  context.acknowledge("File(s) erased");
}

}  // namespace

bool passwordMatches(const ServerAccess& access, std::span<const std::uint8_t> offered) {
  // Every stored byte is compared, against the offered one or a zero, and
  // the differences gathered without a branch on any of them.
  unsigned difference = offered.size() == access.passwordLength ? 0u : 1u;
  for (std::size_t i = 0; i < ServerAccess::kMaxPassword; ++i) {
    const std::uint8_t given = i < offered.size() ? offered[i] : 0;
    difference |= static_cast<unsigned>(given ^ access.password[i]);
  }
  return access.passwordSet() && difference == 0;
}

bool serveGenericCommand(ServerGenericContext& context, std::span<const std::uint8_t> field) {
  if (field.empty()) return false;
  const std::vector<Bytes> arguments = argumentsOf(field);
  const std::string_view first = arguments.empty() ? std::string_view() : asText(arguments[0]);
  switch (field[0]) {
    case 'D': serveDirectory(context, first); return true;
    case 'T': serveType(context, first); return true;
    case 'U': serveSpace(context, first); return true;
    case 'H': serveHelp(context); return true;
    case 'C': serveCwd(context, arguments); return true;
    case 'E': serveDelete(context, first); return true;
    default: return false;
  }
}

}  // namespace varlin
