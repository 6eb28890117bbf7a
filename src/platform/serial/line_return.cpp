/*
 * Decides when a lost line is worth trying again and under which path, and words the messages
 * about it. A caller sleeps on source() until nextLook(), calls heard() when the watch is
 * readable, and once due() asks candidate() for a path. After a failed try, tried() must move the
 * next look on, or due() stays true and the wait becomes a busy loop.
 */
#include "platform/serial/line_return.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/serial/serial_line.h"

namespace varlin {
namespace {

// The file a path leads to, links followed; empty when it is not there.
std::string resolved(const std::string& path) {
  // With a null buffer realpath allocates the result, which has to go back through free.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

bool exists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// `before`, `line` and `after` in `room` characters, `line` cut at its start.
std::string fitted(std::string_view before, const std::string& line, std::string_view after, std::size_t room) {
  constexpr std::string_view kCut = "...";
  const std::size_t around = before.size() + after.size();
  std::string shown = line;
  // With 80 columns the room is 79 and "Line back: " takes 11, so a name over 68 characters
  // becomes "..." and its last 65. When not even the dots fit, the name stays whole and the final
  // substr cuts the text.
  if (around + shown.size() > room && room > around + kCut.size())
    shown = std::string(kCut) + line.substr(line.size() - (room - around - kCut.size()));
  return (std::string(before) + shown + std::string(after)).substr(0, room);
}

}  // namespace

std::string lineLostText(const std::string& line, std::string_view leave, std::size_t columns) {
  return fitted("Line lost: waiting for ", line, " to return (" + std::string(leave) + " to leave)",
                columns > 0 ? columns - 1 : 0);
}

std::string lineBackText(const std::string& line, std::size_t columns) {
  return fitted("Line back: ", line, "", columns > 0 ? columns - 1 : 0);
}

std::string stableNameOf(const std::string& byIdDir, const std::string& devicePath) {
  if (directoryOf(devicePath) == byIdDir) return {};
  const std::string device = resolved(devicePath);
  if (device.empty()) return {};
  struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir(byIdDir.c_str()));
  if (!dir) return {};
  // The first in name order, so the choice does not depend on the
  // directory's own order.
  std::string found;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string link = byIdDir + "/" + name;
    // A dangling link resolves to an empty string and so cannot match, since device is not empty
    // here.
    if (resolved(link) == device && (found.empty() || link < found)) found = link;
  }
  return found;
}

std::chrono::milliseconds ReturnBackoff::next() {
  // Gives 250, 500, 1000, 2000, then 4000 ms from there on.
  wait_ = wait_.count() == 0 ? kFirst : std::min(wait_ * 2, std::chrono::milliseconds(kCap));
  return wait_;
}

LineReturn::LineReturn(std::string line, std::string stableName, bool lookAtOnce)
    : line_(std::move(line)),
      stableName_(std::move(stableName)),
      device_(lineKindOf(line_) == LineKind::Tty),
      generation_(newWaitGeneration()) {
  if (device_) {
    // Watched before the first look, so that nothing that comes between
    // the look and the wait goes unheard.
    watch_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Without a watch the descriptor stays -1 and the timed looks alone find the device.
    if (watch_) {
      constexpr std::uint32_t kArrivals = IN_CREATE | IN_MOVED_TO | IN_ATTRIB;
      inotify_add_watch(watch_.get(), directoryOf(line_).c_str(), kArrivals);
      if (!stableName_.empty()) inotify_add_watch(watch_.get(), directoryOf(stableName_).c_str(), kArrivals);
    }
  }
  const auto now = Clock::now();
  // A connection ignores lookAtOnce and uses up the first backoff step here: its first try comes
  // after 250 ms, the next 500 ms after that one failed.
  nextLook_ = device_ ? (lookAtOnce ? now : now + kDeviceLook) : now + backoff_.next();
}

void LineReturn::heard() {
  // Read until the non-blocking descriptor is empty, or it would wake the wait again at once. What
  // the events say is not used, as candidate() checks the paths itself.
  alignas(inotify_event) char events[4096];
  while (watch_ && ::read(watch_.get(), events, sizeof events) > 0) {
  }
  nextLook_ = Clock::now();
}

std::optional<std::string> LineReturn::candidate() const {
  if (!device_) return line_;
  if (exists(line_)) return line_;
  if (!stableName_.empty()) {
    // The link's target is returned, not the link, so an adapter that was ttyUSB0 can come back as
    // ttyUSB1.
    const std::string device = resolved(stableName_);
    if (!device.empty()) return device;
  }
  return std::nullopt;
}

void LineReturn::tried() {
  nextLook_ = Clock::now() + (device_ ? std::chrono::milliseconds(kDeviceLook) : backoff_.next());
}

}  // namespace varlin
