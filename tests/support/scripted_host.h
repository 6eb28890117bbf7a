#pragma once
// A host that talks, played on the far end of a program's line by a thread
// of its own: each step waits to hear a text (none: at once), then says its
// line. Every wait is bounded, so a test never hangs on a program that
// stays quiet. Once its steps are played it listens on until the program
// lets go of the line.

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varlin::testing {

class ScriptedHost {
 public:
  struct Step {
    std::string hear;  // heard since the step before
    std::string say;
  };

  ScriptedHost(int fd, std::vector<Step> steps,
               std::chrono::milliseconds patience = std::chrono::seconds(10))
      : fd_(fd), steps_(std::move(steps)), patience_(patience), thread_([this] { play(); }) {}
  ~ScriptedHost() { finish(); }

  // Waits for the steps to be played (or given up) and for the program to
  // be done; everything heard, and how many steps were played.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  std::string heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  int stepsPlayed() const { return played_.load(); }

 private:
  void play() {
    std::size_t from = 0;
    for (const Step& step : steps_) {
      const auto deadline = std::chrono::steady_clock::now() + patience_;
      for (;;) {
        std::size_t at;
        {
          std::lock_guard lock(mutex_);
          at = heard_.find(step.hear, from);
        }
        if (at != std::string::npos) {
          from = at + step.hear.size();
          break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !listen(left)) return;
      }
      ::send(fd_, step.say.data(), step.say.size(), MSG_NOSIGNAL);
      ++played_;
    }
    // What the program still sends is heard until it lets go of the line.
    while (listen(patience_)) {
    }
  }

  bool listen(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return false;
    std::lock_guard lock(mutex_);
    heard_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::vector<Step> steps_;
  std::chrono::milliseconds patience_;
  std::mutex mutex_;
  std::string heard_;
  std::atomic<int> played_{0};
  std::thread thread_;
};

}  // namespace varlin::testing
