#pragma once
// What shows the virtual PC to the user and takes the user's keys: the
// full-screen terminal frontend, plain mode for pipes, or a scripted one in
// tests.

#include <cstdint>
#include <string_view>

#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace varlin {

class Frontend {
 public:
  virtual ~Frontend() = default;

  // True when the 80x25 screen is drawn; false in plain mode, where only the
  // console text is written out as lines.
  virtual bool fullScreen() const = 0;
  // The descriptor to wait on for keys, or -1 when keys never arrive by
  // waiting (scripted input).
  virtual int inputFd() const = 0;
  // Reads what input is waiting (never blocks) and queues the keys, no more
  // than the keyboard has room for. Sets the keyboard's end of input when
  // the input has ended.
  virtual void pumpInput(Keyboard& keyboard) = 0;
  // Shows the screen as it is now; called once per batch of output, before
  // the program waits.
  virtual void present(const Video& video) = 0;
  // Console text as the program wrote it (plain mode prints it as lines).
  virtual void consoleText(std::string_view text) { (void)text; }
  // The user's terminal changed size.
  virtual void resized() {}
  // Hand the terminal to a child program, and take it back afterwards.
  virtual void suspend() {}
  virtual void resume() {}
  // Give the terminal back as it was at start (idempotent).
  virtual void restore() {}
};

}  // namespace varlin
