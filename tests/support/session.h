#pragma once
// A program on a scripted virtual PC, in a scratch directory that is drive A:.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pc.h"
#include "platform/serial/socket_line.h"
#include "platform/screen/scripted_frontend.h"
#include "program.h"

namespace varlin::testing {

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/varlin-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(std::string_view name, std::string_view contents) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }

 private:
  std::filesystem::path path_;
};

// The speed the test lines run at, as start-up finds it on COM1.
inline constexpr unsigned kTestLineSpeed = 1200;
inline constexpr std::uint16_t kTestLineBaudIndex = 8;

// COM1 and COM2 are each one end of a socket pair; the test holds the other
// ends (`hostEnd`) and can play the host through them.
inline ProgramOptions withSocketLines(ProgramOptions options, std::array<UniqueFd, 2>& hostEnds) {
  if (options.lineOpener) return options;
  auto programEnds = std::make_shared<std::array<UniqueFd, 2>>();
  for (int i = 0; i < 2; ++i) {
    auto [ours, theirs] = SocketLine::makePair();
    (*programEnds)[i] = std::move(ours);
    hostEnds[i] = std::move(theirs);
  }
  options.com1Line = "com1-socket";
  options.com2Line = "com2-socket";
  options.lineOpener = [programEnds](const std::string& spec,
                                     std::string& error) -> std::unique_ptr<SerialLine> {
    UniqueFd& end = (*programEnds)[spec == "com1-socket" ? 0 : 1];
    if (!end) {
      error = "the test line is gone";
      return nullptr;
    }
    return std::make_unique<SocketLine>(std::move(end), kTestLineSpeed);
  };
  return options;
}

struct Session {
  explicit Session(std::string_view typed = "", ProgramOptions options = {})
      : frontend(typed),
        pc(frontend, Disk(dir.path()), false),
        program(pc, withSocketLines(std::move(options), hostEnd)) {
    // Drive B: is a folder of its own, so drive letters can be tried.
    std::filesystem::create_directory(dir.path() / "B");
    pc.disk.mapDrive('B', dir.path() / "B");
  }

  // The screen row as text, trailing blanks trimmed.
  std::string row(int r) const { return pc.video.rowText(r); }
  // The whole screen, rows joined by newlines, trailing blank rows dropped.
  std::string screen() const {
    std::string all;
    for (int r = 0; r < Video::kRows; ++r) all += row(r) + "\n";
    while (all.size() >= 2 && all[all.size() - 1] == '\n' && all[all.size() - 2] == '\n')
      all.pop_back();
    return all;
  }
  const std::string& console() const { return frontend.consoleOutput(); }

  ScratchDir dir;
  std::array<UniqueFd, 2> hostEnd;
  ScriptedFrontend frontend;
  Pc pc;
  Program program;
};

}  // namespace varlin::testing
