/*
 * Holds data fields that arrive out of order in a ring of slots, where head_ is the slot of base_,
 * the next SEQ due. A field enters by store and leaves by nextInOrder followed by slide, which
 * moves head_ and base_ together. The asked marks hold back repeated requests until slide frees
 * the slot.
 */
#include "protocol/receive_window.h"

#include <algorithm>

#include "protocol/wire.h"

namespace varlin {

ReceiveWindow::ReceiveWindow(std::uint8_t size, std::uint16_t firstSeq)
    : slots_(std::clamp<std::uint8_t>(size, 1, kMaxWindow)), base_(firstSeq % 64) {}

ReceiveWindow::Slot& ReceiveWindow::slot(std::uint16_t seq) {
  return slots_[(head_ + seqDistance(base_, seq)) % slots_.size()];
}

const ReceiveWindow::Slot& ReceiveWindow::slot(std::uint16_t seq) const {
  return slots_[(head_ + seqDistance(base_, seq)) % slots_.size()];
}

ReceiveWindow::Place ReceiveWindow::placeOf(std::uint16_t seq) const {
  // With 4 slots and base_ 62, SEQ 62, 63, 0 and 1 are inside, 58 to 61 before, and 10 outside.
  if (seqDistance(base_, seq) < slots_.size()) return Place::Inside;
  if (seqDistance(seq, base_) <= slots_.size()) return Place::Before;
  return Place::Outside;
}

bool ReceiveWindow::store(std::uint16_t seq, std::span<const std::uint8_t> field) {
  if (placeOf(seq) != Place::Inside) return false;
  Slot& kept = slot(seq);
  if (kept.received) return false;
  kept.field.assign(field.begin(), field.end());
  kept.received = true;
  return true;
}

std::vector<std::uint16_t> ReceiveWindow::gapsBefore(std::uint16_t seq) {
  std::vector<std::uint16_t> gaps;
  if (placeOf(seq) != Place::Inside) return gaps;
  for (std::uint16_t s = base_; s != seq % 64; s = nextSeq(s)) {
    Slot& missing = slot(s);
    if (missing.received || missing.asked) continue;
    missing.asked = true;
    gaps.push_back(s);
  }
  return gaps;
}

// The span views the slot's own bytes, so it must be used before slide clears them.
std::optional<std::span<const std::uint8_t>> ReceiveWindow::nextInOrder() const {
  const Slot& first = slots_[head_];
  if (!first.received) return std::nullopt;
  return std::span<const std::uint8_t>(first.field);
}

void ReceiveWindow::slide() {
  Slot& first = slots_[head_];
  first.received = false;
  first.asked = false;
  first.field.clear();
  head_ = (head_ + 1) % slots_.size();
  base_ = nextSeq(base_);
}

// Asks again even when the slot is already marked, since the earlier request may have been lost;
// askOnDamage stays silent then.
std::uint16_t ReceiveWindow::askOnTimeout() {
  slots_[head_].asked = true;
  return base_;
}

std::optional<std::uint16_t> ReceiveWindow::askOnDamage() {
  if (slots_[head_].asked) return std::nullopt;
  return askOnTimeout();
}

}  // namespace varlin
