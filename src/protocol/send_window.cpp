/*
 * Keeps sent packets in a ring until acknowledged: add() takes the slot at next_, acknowledge()
 * marks one, and slide() then moves head_ and base_ together past the acknowledged run at the
 * front.
 */
#include "protocol/send_window.h"

#include <algorithm>

#include "protocol/wire.h"

namespace varlin {

SendWindow::SendWindow(std::uint8_t size, std::uint16_t firstSeq)
    : slots_(std::clamp<std::uint8_t>(size, 1, kMaxWindow)), base_(firstSeq % 64), next_(firstSeq % 64) {}

bool SendWindow::hasRoom() const { return seqDistance(base_, next_) < slots_.size(); }

bool SendWindow::holds(std::uint16_t seq) const { return seqDistance(base_, seq) < seqDistance(base_, next_); }

// With four slots, head_ 3 and base_ 62, SEQ 0 is two on and lands in slot 1.
SendWindow::Slot& SendWindow::slot(std::uint16_t seq) {
  return slots_[(head_ + seqDistance(base_, seq)) % slots_.size()];
}

const SendWindow::Slot& SendWindow::slot(std::uint16_t seq) const {
  return slots_[(head_ + seqDistance(base_, seq)) % slots_.size()];
}

// Needs hasRoom() first: in a full window next_ maps to the oldest packet's slot and would
// overwrite it.
EncodedField& SendWindow::add() {
  Slot& added = slot(next_);
  added.acknowledged = false;
  added.attempts = 1;
  added.field.length = 0;
  next_ = nextSeq(next_);
  return added.field;
}

void SendWindow::slide() {
  while (!empty() && slots_[head_].acknowledged) {
    slots_[head_].acknowledged = false;
    head_ = (head_ + 1) % slots_.size();
    base_ = nextSeq(base_);
  }
}

bool SendWindow::acknowledge(std::uint16_t seq) {
  if (!holds(seq) || slot(seq).acknowledged) return false;
  slot(seq).acknowledged = true;
  ++acknowledged_;
  slide();
  return true;
}

SendWindow::Nak SendWindow::nak(std::uint16_t seq) {
  if (holds(seq)) return Nak::Resend;
  if (seq != next_ || empty()) return Nak::Stale;
  // acknowledge() moves base_, so s walks separately; packets acknowledged earlier are not counted
  // twice.
  for (std::uint16_t s = base_; s != next_; s = nextSeq(s)) acknowledge(s);
  return Nak::AcknowledgesAll;
}

}  // namespace varlin
