#pragma once
// Delivery by the lines' reader threads, the way the ring fills while no
// caller has claimed the line. Each open line has a thread that plays its
// receive interrupt: while its port delivers, it moves what the line brings
// into the ring under the handler's rules, never more than the ring has
// room for. The consumer sleeps on the handoff's wake-up, which settleWake
// keeps readable exactly while bytes wait or a loss is to be reported; a
// write the host has stopped waits for the reader to see the XON.

#include "platform/serial/output_hold.h"
#include "platform/serial/port_line.h"
#include "platform/serial/receive_handler.h"
#include "platform/serial/receive_handoff.h"

namespace varlin {

class ReaderDelivery final : public OutputHold {
 public:
  ReaderDelivery(ReceiveHandoff& handoff, ReceiveHandler& handler) : handoff_(handoff), handler_(handler) {}

  // Starts the reader of `port`'s line, opened just now.
  void start(PortLine& port);
  // Stops it and waits until it has ended.
  void stop(PortLine& port);

  // Lowers the wake-up, then raises it again if bytes wait or a loss is
  // still to be reported: a byte stored between the two steps is never
  // missed.
  void settleWake();

  void holdForHost(PortLine& port) override;
  bool watchInput() override { return false; }
  void inputCame() override {}

 private:
  void readerLoop(PortLine& port);

  ReceiveHandoff& handoff_;
  ReceiveHandler& handler_;
};

}  // namespace varlin
