// varlin: options -> platform services -> Program -> run.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/curses_frontend.h"
#include "platform/disk.h"
#include "platform/pc.h"
#include "platform/plain_frontend.h"
#include "program.h"
#include "program_options.h"

namespace {

void writeOut(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A crash must not leave the user's terminal in raw mode.
void onFatalSignal(int number) {
  varlin::CursesFrontend::restoreAfterCrash();
  std::signal(number, SIG_DFL);
  std::raise(number);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varlin;
  const OptionsResult parsed = parseOptions(argc, argv);
  switch (parsed.action) {
    case OptionsResult::Action::Help:
      writeOut(STDOUT_FILENO, usageText());
      return 0;
    case OptionsResult::Action::Version:
      writeOut(STDOUT_FILENO, "varlin (Varlin-MS) " VARLIN_VERSION "\n");
      return 0;
    case OptionsResult::Action::Fail:
      writeOut(STDERR_FILENO, parsed.message);
      return 2;
    case OptionsResult::Action::Run:
      break;
  }

  std::error_code ec;
  Disk disk(std::filesystem::current_path(ec));
  if (ec) {
    writeOut(STDERR_FILENO, "varlin: cannot read the current directory\n");
    return 2;
  }
  for (const auto& [letter, dir] : parsed.options.drives) {
    if (!disk.mapDrive(letter, dir)) {
      writeOut(STDERR_FILENO, "varlin: cannot use '" + dir + "' as drive " + letter + ":\n");
      return 2;
    }
  }

  std::unique_ptr<Frontend> frontend;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    std::string error;
    frontend = CursesFrontend::open(error);
    if (!frontend) {
      writeOut(STDERR_FILENO, "varlin: " + error + "\n");
      return 2;
    }
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(number, onFatalSignal);
  } else {
    frontend = std::make_unique<PlainFrontend>();
  }

  int status = 0;
  {
    Pc pc(*frontend, std::move(disk), true);
    Program program(pc, parsed.options);
    pc.setShutdownHook([&program] { program.exitSequence(); });
    status = program.run();
    // A script's output ends with a whole line.
    if (!pc.frontend.fullScreen()) pc.console.print("\r\n");
    pc.frontend.present(pc.video);
  }
  frontend->restore();
  return status;
}
