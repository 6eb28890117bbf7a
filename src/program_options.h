#pragma once
// What the command line gives the program.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varlin {

struct ProgramOptions {
  std::string com1Line = "/dev/ttyS0";
  std::string com2Line = "/dev/ttyS1";
  std::vector<std::pair<char, std::string>> drives;  // --drive X=DIR
  std::string printer = "|lpr";  // a file, or |COMMAND to pipe to
  std::vector<std::string> commandWords;             // the DOS command tail
  // The quick way in: the operand was a line, now COM1's, and the program
  // goes into CONNECT on it once MSVARLIN.INI has run.
  bool quickStart = false;
  std::optional<unsigned> baud;  // -b N: COM1's speed in bits per second
  // How a line spec becomes a line; tests put their own lines here.
  std::function<std::unique_ptr<class SerialLine>(const std::string& spec, std::string& error)>
      lineOpener;
};

struct OptionsResult {
  enum class Action { Run, Help, Version, List, Fail };
  Action action = Action::Run;
  ProgramOptions options;
  std::string message;  // for Fail: what to write on standard error
};

OptionsResult parseOptions(int argc, char** argv);
std::string_view usageText();

}  // namespace varlin
