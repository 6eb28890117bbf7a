#pragma once
// A program in plain mode, as a script runs it: standard input is a file
// holding the typed lines, standard output a file read back by the test.
// COM1 and COM2 are socket pairs whose other ends the test holds.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/screen/plain_frontend.h"
#include "support/file_contents.h"
#include "support/session.h"

namespace varlin::testing {

inline UniqueFd openWith(const std::filesystem::path& path, int flags) {
  return UniqueFd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
}

struct PlainSession {
  explicit PlainSession(std::string_view typed, ProgramOptions options = {})
      : input(openWith(dir.write("stdin.txt", typed), O_RDONLY)),
        output(openWith(dir.path() / "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC)),
        frontend(input.get(), output.get()),
        pc(frontend, Disk(dir.path()), false),
        program(pc, withSocketLines(std::move(options), hostEnd)) {}

  // Everything written to standard output so far.
  std::string out() {
    frontend.present(pc.video);
    return readFile(dir.path() / "stdout.txt");
  }

  ScratchDir dir;
  UniqueFd input;
  UniqueFd output;
  std::array<UniqueFd, 2> hostEnd;
  PlainFrontend frontend;
  Pc pc;
  Program program;
};

}  // namespace varlin::testing
