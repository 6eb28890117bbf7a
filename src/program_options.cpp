#include "program_options.h"

#include <sys/stat.h>

#include <cctype>

namespace varlin {
namespace {

constexpr std::string_view kUsage =
    "Usage: varlin [--com1 LINE] [--com2 LINE] [--drive X=DIR]... [--printer P] [--] "
    "[COMMANDS]\n"
    "\n"
    "An interactive serial communications program: file transfer, Heath-19\n"
    "terminal emulation and a command interpreter behind one prompt.\n"
    "\n"
    "  --com1 LINE     what COM1 is connected to (default /dev/ttyS0)\n"
    "  --com2 LINE     what COM2 is connected to (default /dev/ttyS1)\n"
    "                  LINE is a tty device path, tcp:HOST:PORT, or exec:COMMAND\n"
    "                  (COMMAND run by the shell on a new pseudo-terminal)\n"
    "  --drive X=DIR   make drive X: the directory DIR (A: is the current directory)\n"
    "  --printer P     where printer output goes: a file, or |COMMAND to pipe to\n"
    "                  (default: the lpr command)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "COMMANDS are run after MSVARLIN.INI, separated by commas, followed by EXIT,\n"
    "e.g.  varlin \"set bell off, status\"\n"
    "Without a terminal on standard input and output the program runs in plain\n"
    "mode: command lines are read from standard input and the console text is\n"
    "written to standard output as lines.\n";

bool validLine(const std::string& line) {
  if (line.empty()) return false;
  if (line.rfind("tcp:", 0) == 0) {
    const auto colon = line.rfind(':');
    if (colon <= 4 || colon + 1 >= line.size()) return false;
    for (std::size_t i = colon + 1; i < line.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    const long port = std::stol(line.substr(colon + 1));
    return port > 0 && port < 65536;
  }
  if (line.rfind("exec:", 0) == 0) return line.size() > 5;
  return true;  // a device path: whether it opens is learnt when it is used
}

}  // namespace

std::string_view usageText() { return kUsage; }

OptionsResult parseOptions(int argc, char** argv) {
  OptionsResult result;
  auto fail = [&](std::string message) {
    result.action = OptionsResult::Action::Fail;
    result.message = "varlin: " + std::move(message) + "\nTry 'varlin --help'.\n";
    return result;
  };
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) -> bool {
      const auto eq = arg.find('=');
      if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        out = arg.substr(eq + 1);
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    const std::string name = arg.substr(0, arg.find('='));
    if (arg == "--") {
      ++i;
      break;
    } else if (arg == "--help" || arg == "-h") {
      result.action = OptionsResult::Action::Help;
      return result;
    } else if (arg == "--version") {
      result.action = OptionsResult::Action::Version;
      return result;
    } else if (name == "--com1" || name == "--com2") {
      std::string line;
      if (!value(line)) return fail(name + " needs a LINE");
      if (!validLine(line)) return fail("unusable line for " + name + ": '" + line + "'");
      (name == "--com1" ? result.options.com1Line : result.options.com2Line) = line;
    } else if (name == "--drive") {
      std::string spec;
      if (!value(spec)) return fail("--drive needs X=DIR");
      if (spec.size() < 3 || spec[1] != '=' || !std::isalpha(static_cast<unsigned char>(spec[0])))
        return fail("--drive needs X=DIR, not '" + spec + "'");
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(spec[0])));
      const std::string dir = spec.substr(2);
      struct stat info {};
      if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail("--drive " + std::string(1, letter) + ": '" + dir + "' is not a directory");
      if (letter == 'A') return fail("drive A: is the current directory; cd there instead");
      result.options.drives.emplace_back(letter, dir);
    } else if (name == "--printer") {
      std::string printer;
      if (!value(printer) || printer.empty()) return fail("--printer needs a file or |COMMAND");
      result.options.printer = printer;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option '" + arg + "'");
    } else {
      break;
    }
  }
  for (; i < argc; ++i) result.options.commandWords.emplace_back(argv[i]);
  return result;
}

}  // namespace varlin
