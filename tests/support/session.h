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
#include "platform/scripted_frontend.h"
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

struct Session {
  explicit Session(std::string_view typed = "", ProgramOptions options = {})
      : frontend(typed), pc(frontend, Disk(dir.path()), false), program(pc, std::move(options)) {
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
  ScriptedFrontend frontend;
  Pc pc;
  Program program;
};

}  // namespace varlin::testing
