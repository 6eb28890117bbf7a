/*
 * Turns the command line into one OptionsResult: an action, a message for a failure, and the
 * options gathered so far. parseOptions lets getopt_long take the options first, then decides from
 * the first operand whether the rest is a line to connect to or a list of commands. The helpers
 * above it check line names and speeds and find the option to blame in a message. Nothing is
 * printed or opened here; the caller gets text and settings back. The parse works through getopt's
 * global variables, so two parses must not run at the same time.
 */
#include "program_options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/serial/serial_speed_table.h"

namespace varlin {
namespace {

// The speed range is written out here and again in the message for a bad -b, while the check
// itself uses the constants of the speed table. A change of those limits has to be made in all
// three places.
constexpr std::string_view kUsage =
    "Usage: varlin [OPTIONS] DEVICE\n"
    "       varlin [OPTIONS] [--] [COMMANDS]\n"
    "\n"
    "An interactive serial communications program: file transfer, Heath-19\n"
    "and VT102 terminal emulation and a command interpreter behind one prompt.\n"
    "\n"
    "With a DEVICE (a character device such as /dev/ttyUSB0, or tcp:HOST:PORT,\n"
    "or exec:COMMAND) COM1 is that line and the program goes straight into\n"
    "CONNECT once MSVARLIN.INI has run, at 115200 bit/s, 8 bits, no parity and\n"
    "no flow control, emulating a VT102, unless options or MSVARLIN.INI say\n"
    "otherwise; Ctrl-] C gives the prompt, EXIT ends the program.\n"
    "Otherwise COMMANDS, separated by commas, run after MSVARLIN.INI and are\n"
    "followed by EXIT, with the classic settings (the speed COM1 already has,\n"
    "XON/XOFF flow control, the Heath-19), e.g.  varlin \"set bell off, status\"\n"
    "\n"
    "  -b, --baud N    COM1's speed: a whole number of bit/s from 50 to 12000000\n"
    "  --com1 LINE     what COM1 is connected to (default /dev/ttyS0)\n"
    "  --com2 LINE     what COM2 is connected to (default /dev/ttyS1)\n"
    "                  LINE is a tty device path, tcp:HOST:PORT, or exec:COMMAND\n"
    "                  (COMMAND run by the shell on a new pseudo-terminal)\n"
    "  --drive X=DIR   make drive X: the directory DIR (A: is the current directory)\n"
    "  --printer P     where printer output goes: a file, or |COMMAND to pipe to\n"
    "                  (default: the lpr command)\n"
    "  --list          list this machine's serial devices and exit\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Without a terminal on standard input and output the program runs in plain\n"
    "mode: command lines are read from standard input and the console text is\n"
    "written to standard output as lines.\n"
    "\n"
    "Exit status: 0 when every command succeeded (an interactive session ended\n"
    "with EXIT gives 0), 1 when one failed, 2 for a usage error or a line that\n"
    "cannot be used at all, 128+N after signal N.\n";

// Values from 1000 up cannot collide with a short option's character, and offendingOption relies
// on them being above 255.
enum LongOnly : int { kCom1 = 1000, kCom2, kDrive, kPrinter, kList, kVersion };

// --baud returns 'b', so it shares the case of -b. The all-null entry ends the table for
// getopt_long.
constexpr option kLongOptions[] = {
    {"baud", required_argument, nullptr, 'b'},
    {"com1", required_argument, nullptr, kCom1},
    {"com2", required_argument, nullptr, kCom2},
    {"drive", required_argument, nullptr, kDrive},
    {"printer", required_argument, nullptr, kPrinter},
    {"list", no_argument, nullptr, kList},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Checks only the form of a line name; nothing is opened or looked up.
bool validLine(const std::string& line) {
  if (line.empty()) return false;
  if (line.rfind("tcp:", 0) == 0) {
    // The last colon divides host from port, so the colons in a bracketed IPv6 host do no harm: in
    // "tcp:[::1]:23" the port is "23".
    const auto colon = line.rfind(':');
    // Position 4 is the first one after "tcp:", so a colon there or earlier means no host. The
    // last test leaves at most five digits for the port, which keeps stol below from overflowing;
    // 99999 gets that far and fails the range check.
    if (colon <= 4 || colon + 1 >= line.size() || line.size() - colon > 6) return false;
    for (std::size_t i = colon + 1; i < line.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    const long port = std::stol(line.substr(colon + 1));
    return port > 0 && port < 65536;
  }
  if (line.rfind("exec:", 0) == 0) return line.size() > 5;
  return true;  // a device path: whether it opens is learnt when it is used
}

std::optional<unsigned> speedOption(const char* text) {
  const std::string_view digits(text);
  // The digit test comes first because stoul would accept leading blanks and a sign, and throw on
  // plain words. Eight digits are enough for 12000000 and always fit an unsigned.
  if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const unsigned speed = static_cast<unsigned>(std::stoul(std::string(digits)));
  if (speed < kMinOtherSpeed || speed > kMaxOtherSpeed) return std::nullopt;
  return speed;
}

// The option getopt_long stopped at, as the user typed it.
std::string offendingOption(char** argv) {
  const std::string typed = argv[optind - 1];
  // For --baud without a value optopt is 'b' as well, so the typed text is checked too; the
  // message then names --baud and not -b.
  if (optopt != 0 && optopt < 256 && typed.rfind("--", 0) != 0) return std::string("-") + static_cast<char>(optopt);
  // An attached value is cut off: "--bogus=3" is reported as "--bogus".
  return typed.substr(0, typed.find('='));
}

}  // namespace

std::string_view usageText() { return kUsage; }

OptionsResult parseOptions(int argc, char** argv) {
  OptionsResult result;
  // Returns a copy of the result, so each error below can be a single return statement.
  auto fail = [&](std::string message) {
    result.action = OptionsResult::Action::Fail;
    result.message = "varlin: " + std::move(message) + "\nTry 'varlin --help'.\n";
    return result;
  };
  bool com1Given = false;
  // "+": options stop at the first operand, so COMMANDS may hold words that
  // start with "-"; ":": a missing value is told apart from an unknown option.
  optind = 0;
  // Keeps getopt_long from writing its own messages to standard error; the texts come from fail().
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, "+:b:h", kLongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 'b': {
        const std::optional<unsigned> speed = speedOption(optarg);
        if (!speed)
          return fail("-b needs a speed from 50 to 12000000 bit/s, not '" + std::string(optarg) + "'");
        result.options.baud = speed;
        break;
      }
      case kCom1:
      case kCom2: {
        const std::string name = code == kCom1 ? "--com1" : "--com2";
        const std::string line = optarg;
        if (!validLine(line)) return fail("unusable line for " + name + ": '" + line + "'");
        (code == kCom1 ? result.options.com1Line : result.options.com2Line) = line;
        com1Given = com1Given || code == kCom1;
        break;
      }
      case kDrive: {
        const std::string spec = optarg;
        // The shortest form accepted is three characters, such as "d=/", which gives letter D and
        // directory "/".
        if (spec.size() < 3 || spec[1] != '=' || !std::isalpha(static_cast<unsigned char>(spec[0])))
          return fail("--drive needs X=DIR, not '" + spec + "'");
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(spec[0])));
        const std::string dir = spec.substr(2);
        struct stat info {};
        if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
          return fail("--drive " + std::string(1, letter) + ": '" + dir + "' is not a directory");
        if (letter == 'A') return fail("drive A: is the current directory; cd there instead");
        // Repeated --drive options add up in the order given, whereas for the other options that
        // take a value the last one wins.
        result.options.drives.emplace_back(letter, dir);
        break;
      }
      case kPrinter:
        if (*optarg == '\0') return fail("--printer needs a file or |COMMAND");
        result.options.printer = optarg;
        break;
      // --list, --help and --version end the parse at once: arguments after them are not checked,
      // but a bad option before them has already failed.
      case kList:
        result.action = OptionsResult::Action::List;
        return result;
      case 'h':
        result.action = OptionsResult::Action::Help;
        return result;
      case kVersion:
        result.action = OptionsResult::Action::Version;
        return result;
      case ':': {
        const std::string name = offendingOption(argv);
        if (name == "--com1" || name == "--com2") return fail(name + " needs a LINE");
        if (name == "--drive") return fail("--drive needs X=DIR");
        if (name == "--printer") return fail("--printer needs a file or |COMMAND");
        return fail(name + " needs a speed");
      }
      default:
        return fail("unknown option '" + offendingOption(argv) + "'");
    }
  }
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (operands.empty()) return result;
  // A line as the first operand is the quick way in. A command word never
  // holds "/", so a path that is no character device is a mistake, not a
  // command.
  const std::string& first = operands.front();
  const bool namesLine = first.rfind("tcp:", 0) == 0 || first.rfind("exec:", 0) == 0;
  struct stat info {};
  const bool found = !namesLine && stat(first.c_str(), &info) == 0;
  // Saved at once, since building the message later could change errno. It is read only where
  // stat() ran and failed.
  const int statError = errno;
  const bool device = found && S_ISCHR(info.st_mode);
  // A blank or comma marks a command list given as one operand, so "send /tmp/a" is not taken for
  // a path, while a mistyped "/dev/ttyUSBx" gets an error.
  const bool looksLikePath = first.find('/') != std::string::npos &&
                             first.find_first_of(" ,") == std::string::npos;
  if (!namesLine && !device && looksLikePath) {
    if (found) return fail("'" + first + "' is not a character device");
    return fail("'" + first + "': " + std::strerror(statError));
  }
  // A bare word still counts as a device if it names a character device in the current directory.
  if (!namesLine && !device) {
    result.options.commandWords = std::move(operands);
    return result;
  }
  // Matters for tcp: and exec: only; a device path that got this far always passes.
  if (!validLine(first)) return fail("unusable line '" + first + "'");
  // An exec: command with arguments therefore has to be quoted into a single operand.
  if (operands.size() > 1) return fail("after the DEVICE '" + first + "' nothing more is taken");
  // Only --com1 conflicts; --com2 may be combined with a DEVICE.
  if (com1Given) return fail("--com1 and a DEVICE both name COM1's line");
  result.options.com1Line = first;
  result.options.quickStart = true;
  return result;
}

}  // namespace varlin
