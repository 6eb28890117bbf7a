#pragma once
// A server's answer to a client's command as text for the client's screen:
// each part an X header with its text in Data packets and an end of file,
// then a break, stop-and-wait. Nothing is stored at the other end; REMOTE
// shows the headers between line breaks and the text after them.
//
// The client reads the answer to its command with the one-character check
// and everything after it with the check its I exchange settled: so the
// first header goes under type 1 and the rest under that check.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/serial_fd.h"
#include "protocol/packet_data.h"
#include "protocol/packet_layer.h"
#include "protocol/packet_state.h"
#include "settings/link_params.h"

namespace varlin {

struct ReplyPart {
  std::string header;
  std::string text;  // the text, when `file` is not open
  UniqueFd file;     // a regular file opened for reading, sent instead
};

class TextReplySender {
 public:
  TextReplySender(PacketLayer& packets, PacketState& state, LinkParams& link, PacketData& data)
      : packets_(packets), state_(state), link_(link), data_(data) {}

  // False when the client stopped answering or gave up (an Error packet
  // has then gone to it where one is due), or Ctrl-C was typed.
  bool send(std::vector<ReplyPart>& parts, std::uint8_t checkType);

 private:
  // The decoded data of the answer to one packet, after as many attempts as
  // a packet has; nothing when it got none.
  std::optional<std::string> exchange(std::uint8_t type, std::uint16_t seq, std::string_view field,
                                      std::uint8_t sendCheck, std::uint8_t readCheck, std::string_view failure);
  // An X, or an ACK's text, encoded in place into packetData.
  std::string encodedText(std::string_view text);

  PacketLayer& packets_;
  PacketState& state_;
  LinkParams& link_;
  PacketData& data_;
};

}  // namespace varlin
