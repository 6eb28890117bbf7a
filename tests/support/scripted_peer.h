#pragma once
// The other end of a program's line played by the test: packets read and
// written one at a time, framed and checked by the program's own packet
// code, each read bounded in time so that a test never hangs.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/packet_frame.h"
#include "protocol/packet_parse.h"

namespace varlin::testing {

struct PeerPacket {
  char type = 0;
  int seq = 0;
  std::string data;  // as it travelled, still encoded
  std::string line;  // the whole line, MARK to CR
};

class ScriptedPeer {
 public:
  explicit ScriptedPeer(int fd) : fd_(fd) {}

  // The next packet that verifies under `checkType` (S and N under their
  // own rules); lines that do not are skipped. Nothing within `limit`.
  std::optional<PeerPacket> read(std::uint8_t checkType = 1,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (auto line = takeLine()) {
        LinkParams link;
        link.blockCheckType = checkType;
        link.longPacketsSetting = link.longPacketsInUse = longPackets;
        PacketState state;
        PacketData data{};
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line->data()), line->size());
        if (const auto type = parsePacketLine(bytes, link, state, data))
          return PeerPacket{static_cast<char>(*type), state.pktSeq,
                            std::string(reinterpret_cast<const char*>(data.data()), state.pktDataLen), *line};
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{fd_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // `data` goes as it stands (already encoded).
  void send(char type, int seq, std::string_view data, std::uint8_t checkType = 1) {
    sendRaw(frame(type, seq, data, checkType));
  }

  // The packet's line as it goes on the wire, for several sent in one write.
  static std::string frame(char type, int seq, std::string_view data, std::uint8_t checkType = 1) {
    LinkParams link;
    link.blockCheckType = checkType;
    PacketState state;
    state.pktSeq = static_cast<std::uint16_t>(seq);
    state.pktDataLen = static_cast<std::uint16_t>(data.size());
    PacketData field{};
    std::copy(data.begin(), data.end(), field.begin());
    OutgoingPacket out;
    framePacket(link, state, static_cast<std::uint8_t>(type), field, out);
    return {reinterpret_cast<const char*>(out.wire().data()), out.wire().size()};
  }

  void sendRaw(std::string_view bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // The largest long packet read takes; 0 (none) until a test settles some.
  std::uint16_t longPackets = 0;

  // Everything the program sends within `limit`, counted by packet type.
  int countUntilQuiet(char type, std::chrono::milliseconds limit) {
    int count = 0;
    while (const auto packet = read(1, limit))
      if (packet->type == type) ++count;
    return count;
  }

 private:
  std::optional<std::string> takeLine() {
    const auto end = pending_.find('\r');
    if (end == std::string::npos) return std::nullopt;
    std::string line = pending_.substr(0, end + 1);
    pending_.erase(0, end + 1);
    return line;
  }

  int fd_;
  std::string pending_;
};

// The Send-Init parameters of a program at the basic values (stop-and-wait,
// normal packets, the one-character check), of one at the basic values but
// for SET BLOCK-CHECK-TYPE 3, and of one with default settings: the CRC, a
// window of 31 and long packets of 9024.
inline constexpr std::string_view kBasicInitParams = "~- @-#Y1~";
inline constexpr std::string_view kCheck3InitParams = "~- @-#Y3~";
inline constexpr std::string_view kDefaultInitParams = "~- @-#Y3~&?~~";

}  // namespace varlin::testing
