#pragma once
// A program running its typed commands on a thread of its own, with the
// test playing the other end of its COM1 line through a ScriptedPeer.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/scripted_peer.h"
#include "support/session.h"

namespace varlin::testing {

class ProgramWithPeer {
 public:
  // `laterKeys` are typed once the console shows `after`.
  explicit ProgramWithPeer(std::string typed, std::string after = "", std::string laterKeys = "")
      : session(typed), peer(session.hostEnd[0].get()) {
    if (!laterKeys.empty()) {
      const std::string& console = session.console();
      session.frontend.typeWhen([&console, after] { return console.find(after) != std::string::npos; }, laterKeys);
    }
    start();
  }
  // `prepare` runs before the program starts (the files it is to send).
  ProgramWithPeer(std::string typed, const std::function<void(Session&)>& prepare)
      : session(typed), peer(session.hostEnd[0].get()) {
    prepare(session);
    start();
  }
  ~ProgramWithPeer() { end(); }

  // The next packet that is not a NAK (a waiting server's idle NAKs, a
  // waiting client's), under `checkType`.
  std::optional<PeerPacket> nextNotNak(std::uint8_t checkType = 1) {
    for (;;) {
      auto packet = peer.read(checkType);
      if (!packet || packet->type != 'N') return packet;
    }
  }

  // Ends the program: the line is closed, which ends whatever waits on it,
  // and the program's input has ended.
  void end() {
    if (!thread_.joinable()) return;
    session.hostEnd[0].reset();
    thread_.join();
  }
  // True when the program ended by itself within `limit`; it is ended
  // either way.
  bool endsByItself(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool byItself = ended_;
    end();
    return byItself;
  }

  Session session;
  ScriptedPeer peer;

 private:
  void start() {
    thread_ = std::thread([this] {
      session.program.run();
      ended_ = true;
    });
  }

  std::thread thread_;
  std::atomic<bool> ended_{false};
};

}  // namespace varlin::testing
