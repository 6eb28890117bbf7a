#pragma once
// The packet layer on the line: sends one packet at a time, reads one packet
// at a time with a per-character time-out while watching the keyboard for the
// interrupt keys, and the small steps every state machine shares.
//
// Waiting blocks on the port's wake-up descriptor and the keyboard together,
// with the time-out as the deadline: nothing polls.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc.h"
#include "platform/serial/serial_port.h"
#include "protocol/character_pace.h"
#include "protocol/pace_policy.h"
#include "protocol/packet_data.h"
#include "protocol/packet_frame.h"
#include "protocol/packet_line.h"
#include "protocol/packet_state.h"
#include "protocol/transfer_flags.h"
#include "protocol/transfer_parts.h"
#include "protocol/transfer_screen.h"
#include "settings/global_flags.h"
#include "settings/link_params.h"

namespace varlin {

class PacketLayer {
 public:
  explicit PacketLayer(const TransferParts& parts);

  // `type` with pktSeq, pktDataLen and the encoded data in packetData.
  bool sendPacket(std::uint8_t type);
  // The type letter of a valid packet, with pktSeq, pktDataLen and the data
  // field in packetData; nothing on a time-out, a bad packet or an interrupt.
  std::optional<std::uint8_t> readPacket();
  // The line the last readPacket parsed, parsed again under another block
  // check type; nothing when that read got no whole line.
  std::optional<std::uint8_t> reparseLastLine(std::uint8_t checkType);

  void sendErrorPacket(std::string_view text);
  void countRetry();
  void sendNak(bool countFirst);
  // A NAK for `seq`, with no retry counted.
  bool sendNakFor(std::uint16_t seq);
  // While a window keeps the line busy a read seldom has to wait, and so
  // seldom looks at the keyboard, at signals or redraws the screen: this
  // does all three, at most every kLookInterval. False when the transfer
  // stops at once (Ctrl-C, SIGINT, Ctrl-E with its Error packet).
  bool lookAtKeyboard();
  // False when the last readPacket got no whole line: a time-out, an
  // interrupt or a line lost, not a damaged packet.
  bool lastReadGotLine() const { return lineParsed_; }
  void showPeerError();
  void showPeerErrorLine();
  void encodeIntoPacket(std::size_t length);
  void decodePacketData();
  // A file header's name: up to a long packet's room when long packets are
  // in use, and decoded into up to 255 bytes.
  void encodeFileName(std::size_t length);
  void decodeFileName();
  void resetTransferCounters();

  // What the layer has learnt of the line's pace.
  const CharacterPace& pace() const { return pacing_.pace(); }

  // While on, the debug display shows the data of packets sent as "*": they
  // carry a password.
  void maskSentData(bool on) { maskSentData_ = on; }

  // What SIGINT from outside does while the layer waits (the program's
  // Ctrl-C handling).
  void setOnInterrupt(std::function<void()> handler) { onInterrupt_ = std::move(handler); }

 private:
  bool readCharTimed(std::uint8_t& c);
  bool waitForLine(std::optional<Clock::time_point>& deadline, std::size_t& expected, bool maySleep,
                   bool mayHold);
  bool sleepThroughLine(const std::optional<Clock::time_point>& deadline, Clock::duration sleep);
  bool sleepUntilDue(bool& speculated);
  // Takes the keys typed so far into interruptRequest; true when one ends
  // the wait (Return, Control-C).
  bool takeWaitingKeys();
  Keys keysInWaits() const;
  // Always false: the wait ends.
  bool abortOnSignal();
  bool readPacketLine();
  void showDebugLine(int row, std::string_view label, std::span<const std::uint8_t> bytes);
  void showSentPacket();
  void showReceivedLine();

  Pc& pc_;
  SerialPort& port_;
  const GlobalFlags& flags_;
  LinkParams& link_;
  TransferFlags& transfer_;
  PacketState& state_;
  PacketData& data_;
  TransferScreen& screen_;
  static constexpr std::chrono::milliseconds kLookInterval{100};
  Clock::time_point nextLook_{};
  bool maskSentData_ = false;
  std::function<void()> onInterrupt_;
  OutgoingPacket outgoing_;
  PacketLineCollector collector_{1, 13};
  bool lineParsed_ = false;
  PacePolicy pacing_;
};

}  // namespace varlin
