#pragma once
// The active command sources: command files (TAKE, the initialisation file)
// and in-memory texts (macros, the command tail). While any is on the stack
// the parser reads from the top one instead of the keyboard.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/console.h"
#include "settings/global_flags.h"

namespace varlin {

struct TakeFrame {
  enum class Kind : std::uint8_t { File = 0xFE, Text = 0xFF };
  Kind frameKind = Kind::Text;
  int fd = -1;
  std::array<std::uint8_t, 128> buffer{};
  std::string text;  // the characters of a text frame
  std::size_t readPosition = 0;
  std::size_t leftInBuffer = 0;
  std::uint64_t leftInSource = 0;
  std::uint8_t lastChar = 0;  // tells a Linux line end (LF alone) from CR LF
  // A line has begun and its line end has not been given yet.
  bool lineOpen = false;
  // A command file that has given its last line (ended by the CR it gets
  // at its end) stays on the stack, and counts for the nesting limit, until
  // the command of that line has run.
  bool ended = false;
  // The commands given on the command line: a Ctrl-C leaves them to run.
  bool commandLine = false;
};

class TakeStack {
 public:
  static constexpr int kMaxDepth = 5;
  // No command file is this long; a bigger one is refused rather than
  // ground through line by line.
  static constexpr std::uint64_t kMaxFileSize = 1 << 20;

  TakeStack(Console& console, const GlobalFlags& flags) : console_(console), flags_(flags) {}
  ~TakeStack();
  TakeStack(const TakeStack&) = delete;
  TakeStack& operator=(const TakeStack&) = delete;

  // Frames in use, an ended command file among them.
  int takeDepth() const { return depth_; }
  // Nothing is left to read: no frames, or only ended command files.
  bool empty() const;
  bool full() const { return depth_ == kMaxDepth; }

  // Takes over an open file descriptor; false (fd closed) when the stack is
  // full or the file is not a regular file of at most kMaxFileSize bytes.
  bool pushFileFrame(int fd);
  // Copies the text; false when the stack is full.
  bool pushTextFrame(std::string_view text);
  // The commands of the command line, as a text frame that Ctrl-C leaves.
  bool pushCommandLine(std::string_view text);
  // The next character of the top frame; a used-up frame is popped and gives
  // CR, so every source ends with a line end. The stack must not be empty.
  // `echo` false reads a line that must not be shown (a password), whatever
  // TAKE-ECHO says.
  std::uint8_t readFrameChar(bool echo = true);
  // The command of an ended file's last line has run: such files leave.
  void dropEnded();
  // Ctrl-C: every command file and macro is abandoned, the commands of the
  // command line are left. True when anything was left unread.
  bool abandonAllButCommandLine();
  // Closes every frame (at exit).
  void clear();

 private:
  void readBlock(TakeFrame& frame);
  // The line end a used-up frame gives: a file whose last line has no line
  // end of its own is kept (ended) while that line runs.
  std::uint8_t endFrame(TakeFrame& frame);
  void pop();
  Console& console_;
  const GlobalFlags& flags_;
  std::array<TakeFrame, kMaxDepth> frames_;
  int depth_ = 0;
};

}  // namespace varlin
