#pragma once
// What the program wrote in answer to one typed command line at the prompt.

#include <string>
#include <string_view>

namespace varlin::testing {

// The console text between the echo of `line` (typed after `prompt`, ending
// in CR) and the next prompt or the end of input, without its leading CR LF.
// Control characters in `line` other than CR echo as blanks.
inline std::string replyTo(const std::string& console, std::string_view line,
                           std::string_view prompt = "Varlin-MS>") {
  std::string echo;
  for (char c : line) echo.push_back(static_cast<unsigned char>(c) < ' ' && c != '\r' ? ' ' : c);
  const std::string shown = std::string(prompt) + echo;
  const auto at = console.find(shown);
  if (at == std::string::npos) return "<line not echoed>";
  std::string reply = console.substr(at + shown.size());
  const auto next = reply.find("\r\n" + std::string(prompt));
  if (next != std::string::npos) reply.erase(next);
  if (reply.rfind("\r\n", 0) == 0) reply.erase(0, 2);
  if (reply == "\r\n") reply.clear();  // the end of input
  return reply;
}

}  // namespace varlin::testing
