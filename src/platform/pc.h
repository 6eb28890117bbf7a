#pragma once
// The virtual PC that the program runs on: screen, keyboard, console, drives
// and the one place where the program waits for something to happen.

#include <chrono>
#include <functional>
#include <optional>

#include "platform/screen/console.h"
#include "platform/deadline_timer.h"
#include "platform/files/disk.h"
#include "platform/screen/frontend.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"
#include "platform/wait_set.h"

namespace varlin {

using Clock = std::chrono::steady_clock;

// Whether keys end a wait. Heard: a key queued or typed ends it, read into
// the keyboard. Left: they stay where they are, in the keyboard or unread on
// the input, for whoever reads keys next. Noticed: a key queued, or input
// waiting on the terminal (even its end), ends the wait, but nothing is read
// and no scripted key is taken: the next wait that hears keys reads them.
enum class Keys { Heard, Left, Noticed };

// Whether the screen is shown before the wait blocks. Held: not before this
// one, so that output waited for a batch at a time can be drawn once a
// frame rather than once a batch.
enum class Screen { Shown, Held };

enum class WaitResult {
  Key,         // a key is queued (Keys::Noticed: or input is waiting)
  Ready,       // the extra descriptor is readable
  Writable,    // the descriptor waited on for room can take output
  Timeout,     // the deadline passed
  Interrupt,   // SIGINT from outside: the caller acts as on Ctrl-C
  EndOfInput,  // no key will ever come
};

class Pc {
 public:
  // `watchSignals`: this PC reacts to the process's signals (the main one;
  // a second PC in a test does not).
  Pc(Frontend& frontend, Disk disk, bool watchSignals);

  Video video;
  Keyboard keyboard;
  Console console;
  Disk disk;
  Frontend& frontend;

  // Waits until a key is queued, `source` (if its fd is not -1) is
  // readable, `room` (likewise) can be written to, or the deadline passes
  // (none: no limit). Shows the screen
  // before it blocks unless it is held. Never spins: it sleeps in the
  // kernel. A deadline already past looks once without waiting. The end of
  // input is reported once when it is found, and then whenever nothing else
  // could end the wait.
  WaitResult waitFor(std::optional<Clock::time_point> deadline, WaitSource source = {},
                     Keys keys = Keys::Heard, Screen screen = Screen::Shown,
                     WaitSource room = {});

  // A wait that a script makes (WAIT, INPUT): until the deadline, or until
  // `source` (if its fd is not -1) is readable. Ctrl-C ends it: typed on
  // the full screen, where other keys typed meanwhile wait in the keyboard
  // for the prompt, or SIGINT. In plain mode the keys are the script's next
  // commands and are left unread. Returns Ready, Timeout or Interrupt; EndOfInput only when
  // the wait itself fails.
  WaitResult waitInScript(Clock::time_point deadline, WaitSource source = {}, Screen screen = Screen::Shown);

  // The next key, waiting for it; nothing when input has ended or SIGINT came.
  std::optional<KeyEvent> readKey(WaitResult* why = nullptr);

  // A look that never waits, for work that never waits either (commands
  // from files and macros): SIGTERM or SIGHUP ends the program here; true
  // when SIGINT came or, with Keys::Heard, a Ctrl-C has been typed (it and
  // the keys typed ahead of it are taken; other keys stay queued).
  bool interruptPending(Keys keys);

  // Called on SIGTERM or SIGHUP before the process ends, to close the log,
  // release the port and restore the terminal.
  void setShutdownHook(std::function<void()> hook) { shutdownHook_ = std::move(hook); }
  [[noreturn]] void shutdown(int status);

  void bell() { video.ringBell(); }

  // Whether this PC acts on the process's signals.
  bool watchesSignals() const { return watchSignals_; }

 private:
  // A wait with this long or longer to go is bounded by `timer_`: it is
  // nearly always ended by something else first.
  static constexpr std::chrono::milliseconds kTimerFrom{1000};

  bool watchSignals_;
  std::function<void()> shutdownHook_;
  DeadlineTimer timer_;
  // Waits with a source and waits without keep a set each, so that a look
  // at the keyboard alone does not take the line out of the other.
  WaitSet sourceWaits_;
  WaitSet plainWaits_;
};

}  // namespace varlin
