/*
 * Raises and lowers the event flag the consumer polls, wakes a port's reader through that port's
 * own flag, and records a line's loss once before telling the waiting threads.
 */
#include "platform/serial/receive_handoff.h"

#include <cerrno>
#include <system_error>

#include "platform/serial/event_flag.h"

namespace varlin {

ReceiveHandoff::ReceiveHandoff() : wake_(newEventFlag()) {
  if (!wake_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void ReceiveHandoff::signalWake() { raiseFlag(wake_.get()); }

void ReceiveHandoff::lowerWake() { lowerFlag(wake_.get()); }

void ReceiveHandoff::pokeReader(PortLine* port) {
  if (port && port->control) raiseFlag(port->control.get());
}

void ReceiveHandoff::markLost(PortLine& port, int error) {
  bool wake = false;
  {
    std::lock_guard lock(mutex);
    if (port.lost.load()) return;
    // Written before `lost` is set, so whoever sees the flag finds the reason.
    port.lossReason = port.line->describeLoss(error);
    port.lost = true;
    wake = delivering == &port;
  }
  resumed.notify_all();
  aside.notify_all();
  if (wake) signalWake();
}

}  // namespace varlin
