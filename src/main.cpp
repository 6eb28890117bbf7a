// varlin: options -> platform services -> Program -> run.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/cp437.h"
#include "platform/screen/curses_frontend.h"
#include "platform/files/disk.h"
#include "platform/pc.h"
#include "platform/screen/plain_frontend.h"
#include "platform/serial/serial_device_list.h"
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

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The full-screen display goes when the program ends; what it last showed
// is left on the terminal, as the PC's screen kept it, so the output of
// commands given on the command line can be read.
std::string lastScreen(const varlin::Video& video) {
  std::string text;
  for (int r = 0; r <= video.cursorRow(); ++r) {
    std::string row;
    for (int c = 0; c < varlin::Video::kCols; ++c) {
      const std::uint8_t ch = video.cell(r, c).ch;
      appendUtf8(row, ch < 0x20 ? U' ' : varlin::cp437Glyph(ch));
    }
    const auto end = row.find_last_not_of(' ');
    row.erase(end == std::string::npos ? 0 : end + 1);
    text += row + "\n";
  }
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) text.pop_back();
  return text == "\n" ? "" : text;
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
    case OptionsResult::Action::List: {
      const std::vector<SerialDevice> devices = listSerialDevices();
      for (const SerialDevice& device : devices) writeOut(STDOUT_FILENO, describeSerialDevice(device) + "\n");
      if (devices.empty()) writeOut(STDERR_FILENO, "varlin: no serial devices found\n");
      return 0;
    }
    case OptionsResult::Action::Fail:
      writeOut(STDERR_FILENO, parsed.message);
      return 2;
    case OptionsResult::Action::Run:
      break;
  }

  // A reader of standard output or a peer that goes away is an error on
  // that write, not the end of the program in the middle of a transfer.
  std::signal(SIGPIPE, SIG_IGN);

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
  std::string leftOnScreen;
  {
    Pc pc(*frontend, std::move(disk), true);
    Program program(pc, parsed.options);
    pc.setShutdownHook([&program] { program.exitSequence(); });
    status = program.run();
    // A script's output ends with a whole line.
    if (!pc.frontend.fullScreen()) pc.console.print("\r\n");
    pc.frontend.present(pc.video);
    if (pc.frontend.fullScreen()) leftOnScreen = lastScreen(pc.video);
  }
  frontend->restore();
  writeOut(STDOUT_FILENO, leftOnScreen);
  return status;
}
