/*
 * Gives each program its own socket pair: the program holds one end as COM1, and a single relay
 * thread holds both far ends. That thread starts in the constructor, gathers bytes into lines for
 * each direction, asks the filter, records what it keeps and sends it on. The record is shared
 * with the test under a mutex.
 */
#pragma once
// Two programs joined through a relay that sees every packet line (up to its
// CR) going either way and may drop it, as a noisy line would.

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/linked_pair.h"

namespace varlin::testing {

enum class Direction { AtoB, BtoA };

class RelayedPair {
 public:
  // `keep` is asked about each line; false drops it.
  using Filter = std::function<bool(Direction, const std::string& line)>;

  RelayedPair(std::string_view typedA, std::string_view typedB, Filter keep)
      : RelayedPair(typedA, typedB, std::move(keep), SocketLine::makePair(), SocketLine::makePair()) {}

  // The relay thread uses the members, so it is joined before they are destroyed.
  ~RelayedPair() {
    stop_ = true;
    if (relay_.joinable()) relay_.join();
  }

  void run() {
    std::thread other([this] { b.program.run(); });
    a.program.run();
    other.join();
  }

  // Every line that went through, in order, with its direction.
  std::vector<std::pair<Direction, std::string>> lines() {
    std::lock_guard lock(mutex_);
    return passed_;
  }

  Session a;
  Session b;

 private:
  RelayedPair(std::string_view typedA, std::string_view typedB, Filter keep,
              std::pair<UniqueFd, UniqueFd> sideA, std::pair<UniqueFd, UniqueFd> sideB)
      : a(typedA, onLineEnd(std::move(sideA.first))),
        b(typedB, onLineEnd(std::move(sideB.first))),
        keep_(std::move(keep)),
        relayA_(std::move(sideA.second)),
        relayB_(std::move(sideB.second)) {
    relay_ = std::thread([this] { relay(); });
  }

  // `pending` carries an unfinished line from one read to the next: after "ab\rcd", "ab\r" is
  // judged and "cd" waits for its CR.
  void forward(Direction direction, std::string& pending, const char* data, ssize_t size, int to) {
    for (ssize_t i = 0; i < size; ++i) {
      pending.push_back(data[i]);
      if (data[i] != '\r') continue;
      if (keep_(direction, pending)) {
        {
          // Recorded before sending, so a line listed here may not have arrived yet. The lock ends
          // before the send, which may block.
          std::lock_guard lock(mutex_);
          passed_.emplace_back(direction, pending);
        }
        for (std::size_t off = 0; off < pending.size();) {
          const ssize_t n = ::send(to, pending.data() + off, pending.size() - off, MSG_NOSIGNAL);
          if (n <= 0) break;
          off += static_cast<std::size_t>(n);
        }
      }
      pending.clear();
    }
  }

  void relay() {
    std::string fromA, fromB;
    char buffer[4096];
    while (!stop_) {
      pollfd fds[2] = {{relayA_.get(), POLLIN, 0}, {relayB_.get(), POLLIN, 0}};
      // The 50 ms limit lets a quiet relay notice `stop_`.
      if (poll(fds, 2, 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const ssize_t n = ::read(relayA_.get(), buffer, sizeof buffer);
        if (n > 0) forward(Direction::AtoB, fromA, buffer, n, relayB_.get());
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t n = ::read(relayB_.get(), buffer, sizeof buffer);
        if (n > 0) forward(Direction::BtoA, fromB, buffer, n, relayA_.get());
      }
      // Checked after the reads, so bytes that arrive with a hangup are still read. Either side's
      // hangup ends both directions.
      if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR)) break;
    }
  }

  // Called on the relay thread without `mutex_`, one line at a time.
  Filter keep_;
  UniqueFd relayA_;
  UniqueFd relayB_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<Direction, std::string>> passed_;
  std::thread relay_;
};

}  // namespace varlin::testing
