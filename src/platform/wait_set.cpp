#include "platform/wait_set.h"

#include <poll.h>
#include <sys/epoll.h>

#include <atomic>
#include <cerrno>

namespace varlin {

std::uint64_t newWaitGeneration() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

WaitSet::WaitSet() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

int WaitSet::wait(const Sources& sources, int timeoutMs) {
  bool allKept = static_cast<bool>(epoll_);
  for (int slot = 0; slot < kSlots && allKept; ++slot) allKept = keep(slot, sources[slot]);
  if (!allKept) return pollOnce(sources, timeoutMs);

  epoll_event events[kSlots];
  const int count = epoll_wait(epoll_.get(), events, kSlots, timeoutMs);
  if (count < 0) return -1;
  int ready = 0;
  for (int i = 0; i < count; ++i) ready |= 1 << events[i].data.u32;
  return ready;
}

// Makes `slot` hold `source`, touching the kernel only when it changes.
bool WaitSet::keep(int slot, const WaitSource& source) {
  WaitSource& held = kept_[slot];
  if (held == source) return true;
  if (source.fd >= 0 && refused_[slot] == source) return false;
  if (held.fd >= 0) {
    // The same number under a new generation may be a new file while the
    // old registration lives on with the old one: only a new set is sure.
    // So is a removal that fails: the old file may still be registered.
    const bool removed =
        held.fd != source.fd && epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, held.fd, nullptr) == 0;
    held = WaitSource{};
    if (!removed) rebuild();
  }
  if (source.fd < 0) return true;
  if (!epoll_ || !add(slot, source)) {
    refused_[slot] = source;
    return false;
  }
  held = source;
  refused_[slot] = WaitSource{};
  return true;
}

bool WaitSet::add(int slot, const WaitSource& source) {
  epoll_event event{};
  event.events = source.writable ? EPOLLOUT : EPOLLIN;
  event.data.u32 = static_cast<std::uint32_t>(slot);
  return epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, source.fd, &event) == 0;
}

// A fresh set with what the other slots held.
void WaitSet::rebuild() {
  epoll_.reset(epoll_create1(EPOLL_CLOEXEC));
  for (int slot = 0; slot < kSlots; ++slot) {
    if (kept_[slot].fd < 0) continue;
    if (!epoll_ || !add(slot, kept_[slot])) kept_[slot] = WaitSource{};
  }
}

int WaitSet::pollOnce(const Sources& sources, int timeoutMs) const {
  pollfd fds[kSlots];
  int slotOf[kSlots];
  nfds_t count = 0;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (sources[slot].fd < 0) continue;
    slotOf[count] = slot;
    fds[count++] = {sources[slot].fd, static_cast<short>(sources[slot].writable ? POLLOUT : POLLIN), 0};
  }
  const int n = poll(fds, count, timeoutMs);
  if (n <= 0) return n;
  int ready = 0;
  for (nfds_t i = 0; i < count; ++i)
    if (fds[i].revents) ready |= 1 << slotOf[i];
  return ready;
}

}  // namespace varlin
