#pragma once
// The block check type in force, put back however a scope ends. An exchange
// forces its own type (the one-character check a Send-Init and every server
// request go with) and the type before it comes back once the answer is in;
// a command whose exchange settles another type keeps the one it found. On
// the way readPacket may change the type (an S or N packet parsed): that does
// not outlive the scope either.

#include <cstdint>

#include "protocol/packet_state.h"
#include "settings/link_params.h"

namespace varlin {

class CheckTypeGuard {
 public:
  // Keeps the type in force for the end of the scope.
  explicit CheckTypeGuard(LinkParams& link) : link_(link), kept_(link.blockCheckType) {}
  // Keeps it, in savedCheckType too, and forces `forced` until then.
  CheckTypeGuard(LinkParams& link, PacketState& state, std::uint8_t forced) : CheckTypeGuard(link) {
    state.savedCheckType = kept_;
    link.blockCheckType = forced;
  }
  ~CheckTypeGuard() { restore(); }
  CheckTypeGuard(const CheckTypeGuard&) = delete;
  CheckTypeGuard& operator=(const CheckTypeGuard&) = delete;

  // The kept type back now; what the scope sets after this stays.
  void restore() {
    if (!armed_) return;
    link_.blockCheckType = kept_;
    armed_ = false;
  }

 private:
  LinkParams& link_;
  std::uint8_t kept_;
  bool armed_ = true;
};

}  // namespace varlin
