// The command line: options, the quick way in with a DEVICE, and what is a
// usage error.

#include "program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlin {
namespace {

// The words are taken by value because parseOptions gets writable char pointers into them. The
// program name goes in first, as argv[0], and the pointers are collected only after that insert,
// which may move the strings and leave earlier pointers dangling.
OptionsResult parse(std::vector<std::string> words) {
  words.insert(words.begin(), "varlin");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // The array ends in a null pointer, as the one main receives does, but the count leaves it out:
  // for {"-b"} the count is 2 and argv holds three pointers.
  argv.push_back(nullptr);
  return parseOptions(static_cast<int>(words.size()), argv.data());
}

using Action = OptionsResult::Action;

TEST(ProgramOptions, TheQuickWayInTakesALineAsItsOperand) {
  struct Case {
    std::vector<std::string> words;
    std::string com1;
    std::optional<unsigned> baud;
  } cases[] = {
      {{"/dev/null"}, "/dev/null", std::nullopt},
      {{"-b", "57600", "/dev/null"}, "/dev/null", 57600},
      {{"--baud", "250000", "/dev/null"}, "/dev/null", 250000},
      {{"--baud=12000000", "tcp:localhost:2000"}, "tcp:localhost:2000", 12'000'000},
      {{"-b50", "exec:cat"}, "exec:cat", 50},
      {{"--com2", "/dev/zero", "--", "/dev/null"}, "/dev/null", std::nullopt},
  };
  for (const Case& c : cases) {
    // The operand is the last word in these rows, so it names the failing case. back() needs at
    // least one word, which a new row must keep to.
    SCOPED_TRACE(c.words.back());
    const OptionsResult result = parse(c.words);
    ASSERT_EQ(result.action, Action::Run) << result.message;
    EXPECT_TRUE(result.options.quickStart);
    EXPECT_EQ(result.options.com1Line, c.com1);
    EXPECT_EQ(result.options.baud, c.baud);
    EXPECT_TRUE(result.options.commandWords.empty());
  }
}

TEST(ProgramOptions, OtherOperandsAreCommands) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> commands;
  } cases[] = {
      {{"set", "bell", "off,", "status"}, {"set", "bell", "off,", "status"}},
      {{"set prompt -x-"}, {"set prompt -x-"}},
      // Options stop at the first operand: what follows is the tail's.
      {{"status", "-b", "9600"}, {"status", "-b", "9600"}},
      {{"--", "-x"}, {"-x"}},
      {{"send a/b, status"}, {"send a/b, status"}},
      {{}, {}},
  };
  // The last row has no words at all, so words.back() cannot serve as a trace here: on an empty
  // vector it is undefined.
  for (const Case& c : cases) {
    const OptionsResult result = parse(c.words);
    ASSERT_EQ(result.action, Action::Run) << result.message;
    EXPECT_FALSE(result.options.quickStart);
    EXPECT_EQ(result.options.commandWords, c.commands);
    // No row names a line, so COM1 keeps its default. A command word mistaken for a DEVICE would
    // show up here as well as in quickStart.
    EXPECT_EQ(result.options.com1Line, "/dev/ttyS0");
  }
  // Ahead of the first operand -b is an option and gives 115200; in the row "status -b 9600" it
  // comes after one and stays a command word.
  const OptionsResult withBaud = parse({"-b", "115200", "status"});
  EXPECT_EQ(withBaud.options.baud, std::optional<unsigned>(115200));
  EXPECT_FALSE(withBaud.options.quickStart);
}

TEST(ProgramOptions, UsageErrorsSayWhat) {
  // The speeds 49 and 12000001 lie one outside the range whose ends, 50 and 12000000, the first
  // test accepts. The rows with paths rest on the machine: /etc/passwd must exist as a regular
  // file, and /nonexistent must not exist.
  struct Case {
    std::vector<std::string> words;
    const char* said;
  } cases[] = {
      {{"-x"}, "varlin: unknown option '-x'\n"},
      {{"--bogus=1"}, "varlin: unknown option '--bogus'\n"},
      {{"-b"}, "varlin: -b needs a speed\n"},
      {{"--baud"}, "varlin: --baud needs a speed\n"},
      {{"-b", "49", "/dev/null"}, "varlin: -b needs a speed from 50 to 12000000 bit/s, not '49'\n"},
      {{"-b", "12000001"}, "varlin: -b needs a speed from 50 to 12000000 bit/s, not '12000001'\n"},
      {{"-b", "9600x"}, "varlin: -b needs a speed from 50 to 12000000 bit/s, not '9600x'\n"},
      {{"--com1"}, "varlin: --com1 needs a LINE\n"},
      {{"--com1", "tcp:nowhere"}, "varlin: unusable line for --com1: 'tcp:nowhere'\n"},
      {{"/nonexistent/ttyUSB0"}, "varlin: '/nonexistent/ttyUSB0': No such file or directory\n"},
      {{"/etc/passwd"}, "varlin: '/etc/passwd' is not a character device\n"},
      {{"/dev/null", "status"}, "varlin: after the DEVICE '/dev/null' nothing more is taken\n"},
      {{"--com1", "/dev/zero", "/dev/null"}, "varlin: --com1 and a DEVICE both name COM1's line\n"},
      {{"tcp:host:99999"}, "varlin: unusable line 'tcp:host:99999'\n"},
  };
  for (const Case& c : cases) {
    const OptionsResult result = parse(c.words);
    EXPECT_EQ(result.action, Action::Fail);
    // The whole message is compared: the complaint with its own newline, then the same hint for
    // each row. Changing the hint's wording therefore fails the entire table.
    EXPECT_EQ(result.message, std::string(c.said) + "Try 'varlin --help'.\n");
  }
}

TEST(ProgramOptions, ActionsThatEndAtOnce) {
  EXPECT_EQ(parse({"--list"}).action, Action::List);
  EXPECT_EQ(parse({"--help"}).action, Action::Help);
  EXPECT_EQ(parse({"-h"}).action, Action::Help);
  EXPECT_EQ(parse({"--version"}).action, Action::Version);
  // Parsed afresh each time: what the last parse saw does not linger.
  EXPECT_EQ(parse({"status"}).action, Action::Run);
}

}  // namespace
}  // namespace varlin
