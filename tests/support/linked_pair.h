#pragma once
// Two programs joined by a socket pair as by a null-modem cable: each one's
// COM1 is an end of the pair. Each runs its typed commands on a thread of its
// own until its input ends.

#include <thread>

#include "support/session.h"

namespace varlin::testing {

inline ProgramOptions onLineEnd(UniqueFd end) {
  auto shared = std::make_shared<UniqueFd>(std::move(end));
  ProgramOptions options;
  options.com1Line = "cable";
  options.com2Line = "nothing";
  options.lineOpener = [shared](const std::string& spec,
                                std::string& error) -> std::unique_ptr<SerialLine> {
    if (spec != "cable" || !*shared) {
      error = "not connected";
      return nullptr;
    }
    return std::make_unique<SocketLine>(std::move(*shared), kTestLineSpeed);
  };
  return options;
}

struct LinkedPair {
  LinkedPair(std::string_view typedA, std::string_view typedB)
      : LinkedPair(typedA, typedB, SocketLine::makePair()) {}

  // Runs both programs to the end of their input.
  void run() {
    std::thread other([this] { b.program.run(); });
    a.program.run();
    other.join();
  }

  Session a;
  Session b;

 private:
  LinkedPair(std::string_view typedA, std::string_view typedB, std::pair<UniqueFd, UniqueFd> ends)
      : a(typedA, onLineEnd(std::move(ends.first))), b(typedB, onLineEnd(std::move(ends.second))) {}
};

}  // namespace varlin::testing
