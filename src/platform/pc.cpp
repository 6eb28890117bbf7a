#include "platform/pc.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/process/signals.h"
#include "platform/screen/ascii.h"

namespace varlin {

Pc::Pc(Frontend& frontend_, Disk disk_, bool watchSignals)
    : console(video, frontend_), disk(std::move(disk_)), frontend(frontend_),
      watchSignals_(watchSignals) {
  if (watchSignals_) signals::install();
}

void Pc::shutdown(int status) {
  if (shutdownHook_) shutdownHook_();
  frontend.present(video);
  frontend.restore();
  std::_Exit(status);
}

WaitResult Pc::waitFor(std::optional<Clock::time_point> deadline, WaitSource source, Keys keys,
                       Screen screen, WaitSource room) {
  const bool hearKeys = keys == Keys::Heard;
  const bool noticeKeys = keys == Keys::Noticed;
  bool looked = false;
  for (;;) {
    // Scripted input has no descriptor: it is taken as it is asked for.
    if (hearKeys && keyboard.empty() && frontend.inputFd() < 0 && !keyboard.endOfInput()) {
      frontend.pumpInput(keyboard);
      // The end of input is told once, when it is found, even to a caller
      // that also waits for a descriptor.
      if (keyboard.endOfInput()) return WaitResult::EndOfInput;
    }
    if ((hearKeys || noticeKeys) && !keyboard.empty()) return WaitResult::Key;
    if (screen == Screen::Shown) frontend.present(video);

    enum { kInput, kSource, kSignals, kTimer, kRoom };
    WaitSet::Sources sources{};
    const int inputFd = frontend.inputFd();
    // The terminal and the signal pipe are the same files for the whole run.
    if (hearKeys && inputFd >= 0 && !keyboard.endOfInput() && keyboard.room() > 0)
      sources[kInput] = {inputFd, 0};
    // Input that has ended still ends a wait that only notices it: there
    // is something for the reader of keys to find.
    if (noticeKeys && inputFd >= 0) sources[kInput] = {inputFd, 0};
    sources[kSource] = source;
    if (watchSignals_ && signals::wakeFd() >= 0) sources[kSignals] = {signals::wakeFd(), 0};
    // Always there, so that the sets do not change between waits that use
    // it and waits that do not; one that goes off for an earlier wait's
    // deadline is read and let be.
    if (timer_.usable()) sources[kTimer] = timer_.source();
    sources[kRoom] = room;
    if (sources[kInput].fd < 0 && source.fd < 0 && room.fd < 0 && !deadline) {
      // Nothing can ever wake us: input has ended.
      if (!hearKeys || keyboard.endOfInput() || inputFd < 0) return WaitResult::EndOfInput;
    }

    int timeoutMs = -1;
    if (deadline) {
      const auto left = *deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        // A deadline already past still looks once.
        if (looked) return WaitResult::Timeout;
        timeoutMs = 0;
      } else if (left < kTimerFrom || !timer_.cover(*deadline)) {
        // Round up so we never wake a hair early and spin.
        timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
      }
    }
    looked = true;
    const int ready = (source.fd >= 0 ? sourceWaits_ : plainWaits_).wait(sources, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WaitResult::EndOfInput;
    }
    if (ready & (1 << kTimer)) timer_.wentOff();
    if (ready == 0 || ready == (1 << kTimer)) {
      if (deadline && Clock::now() >= *deadline) return WaitResult::Timeout;
      continue;
    }
    if (ready & (1 << kSignals)) {
      switch (signals::take()) {
        case signals::Pending::Terminate:
          shutdown(128 + signals::terminatingSignal());
          break;
        case signals::Pending::Interrupt:
          return WaitResult::Interrupt;
        case signals::Pending::Resize:
          frontend.resized();
          break;
        case signals::Pending::None:
          break;
      }
    }
    if (ready & (1 << kInput)) {
      if (noticeKeys) return WaitResult::Key;
      frontend.pumpInput(keyboard);
      if (!keyboard.empty()) return WaitResult::Key;
      if (keyboard.endOfInput()) return WaitResult::EndOfInput;
    }
    if (ready & (1 << kSource)) return WaitResult::Ready;
    if (ready & (1 << kRoom)) return WaitResult::Writable;
  }
}

WaitResult Pc::waitInScript(Clock::time_point deadline, WaitSource source, Screen screen) {
  const Keys keys = frontend.fullScreen() ? Keys::Heard : Keys::Left;
  // Keys typed meanwhile are kept out of the keyboard, so that the wait
  // does not end on them, and put back for the prompt when it ends.
  std::vector<KeyEvent> typedAhead;
  const auto putBack = [&] {
    for (const KeyEvent& key : typedAhead) keyboard.push(key);
  };
  bool inputEnded = false;
  for (;;) {
    const WaitResult result = waitFor(deadline, source, keys, screen);
    if (result == WaitResult::Key) {
      bool ctrlC = false;
      while (const std::optional<KeyEvent> key = keyboard.pop()) {
        if (key->charCode == ascii::kCtrlC) {
          // Ctrl-C drops what was typed before it.
          ctrlC = true;
          typedAhead.clear();
        } else if (typedAhead.size() < Keyboard::kCapacity) {
          typedAhead.push_back(*key);
        } else {
          bell();  // the keyboard's buffer is full
        }
      }
      if (ctrlC) {
        putBack();
        return WaitResult::Interrupt;
      }
      continue;
    }
    // The end of the keys is told once, and the deadline still ends the
    // wait; told again, the wait itself has failed.
    if (result == WaitResult::EndOfInput && !std::exchange(inputEnded, true)) continue;
    putBack();
    return result;
  }
}

bool Pc::interruptPending(Keys keys) {
  if (watchSignals_) {
    switch (signals::take()) {
      case signals::Pending::Terminate:
        shutdown(128 + signals::terminatingSignal());
      case signals::Pending::Interrupt:
        return true;
      case signals::Pending::Resize:
        frontend.resized();
        break;
      case signals::Pending::None:
        break;
    }
  }
  if (keys != Keys::Heard) return false;
  if (!keyboard.endOfInput()) frontend.pumpInput(keyboard);
  return keyboard.dropThrough(ascii::kCtrlC);
}

std::optional<KeyEvent> Pc::readKey(WaitResult* why) {
  const WaitResult result = waitFor(std::nullopt);
  if (why) *why = result;
  if (result != WaitResult::Key) return std::nullopt;
  return keyboard.pop();
}

}  // namespace varlin
