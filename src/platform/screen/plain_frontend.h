#pragma once
// The frontend for pipes and scripts: keys are the bytes of standard input
// as typed characters, and the console text goes to standard output as plain
// lines. Nothing full-screen is drawn and no terminal control sequences are
// written.

#include <cstddef>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/screen/frontend.h"

namespace varlin {

class PlainFrontend : public Frontend {
 public:
  // The longest line kept; longer output is broken into lines of this size.
  static constexpr std::size_t kMaxLine = 4096;

  explicit PlainFrontend(int inputFd = STDIN_FILENO, int outputFd = STDOUT_FILENO)
      : inputFd_(inputFd), outputFd_(outputFd) {}
  ~PlainFrontend() override { restore(); }

  bool fullScreen() const override { return false; }
  int inputFd() const override { return inputFd_; }
  void pumpInput(Keyboard& keyboard) override;
  // Writes out what the console has shown so far, the unfinished line (a
  // prompt) included.
  void present(const Video& video) override;
  void consoleText(std::string_view text) override;
  void suspend() override { flushLine(); flushOutput(); }
  void restore() override { flushLine(); flushOutput(); }

 private:
  void put(unsigned char ch);
  void endLine();
  // Writes the part of the current line not yet written; a line whose
  // written part was overwritten is written again after a CR.
  void flushLine();
  void write(std::string_view text);
  void flushOutput();

  int inputFd_;
  int outputFd_;
  // The console's current line as it stands on the screen, the column the
  // next character goes to, and how much of it has been written out.
  std::string line_;
  std::size_t column_ = 0;
  std::size_t written_ = 0;
  bool rewrite_ = false;
  // Output not yet handed to the descriptor.
  std::string out_;
  // The input's last byte was CR, so an LF right after it is the same line end.
  bool afterCr_ = false;
  // The input's last line has begun and not ended yet.
  bool lineOpen_ = false;
};

}  // namespace varlin
