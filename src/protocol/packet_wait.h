#pragma once
// The decisions of a packet wait that need no clock, port or keyboard: what
// a key does, when the time-out is in force, how a received character is
// taken, and what readPacketLine does once its line is complete or its wait
// has failed. readCharTimed and readPacketLine themselves
// belong to the caller, which owns the port, the keyboard and the clock:
//
//   before = flags.interruptRequest;
//   collector.reset();
//   ok = true;
//   while (ok) {
//     ok = readCharTimed(c);         // receivedChar(); waitKeyEffect(); timeout
//     if (ok && collector.feed(c) == Fed::LineComplete) break;
//   }
//   ... handshake wait, debug display ...
//   LineEnd end = judgeLineEnd(ok, before, flags.interruptRequest, flags.toScreen);
//   if (end.notice && ...) showInterruptNotice(end.notice);
//   switch (end.action) ... Parse: parsePacketLine(collector.line(), ...)

#include <cstdint>

#include "platform/serial/port_config.h"
#include "settings/global_flags.h"
#include "settings/link_params.h"

namespace varlin {

inline constexpr char kUserInterventionText[] = "User intervention";
inline constexpr char kFileInterruptText[] = "File interrupt";
inline constexpr char kFileGroupInterruptText[] = "File group interrupt";

struct WaitKeyEffect {
  std::uint8_t interrupt = 0;  // the new interruptRequest, 0 to leave it
  bool endsWait = false;       // the wait fails at once, like a time-out
};

// Return ends the wait; Control-C ends it with "C"; Control-X, -Z and -E are
// recorded and the wait goes on; other keys are ignored.
constexpr WaitKeyEffect waitKeyEffect(std::uint8_t key) {
  switch (key) {
    case 13: return {0, true};
    case 3: return {'C', true};
    case 24: return {'X', false};
    case 26: return {'Z', false};
    case 5: return {'E', false};
    default: return {};
  }
}

// The seconds a packet wait lasts; 0 without SET TIMER ON, when a wait
// lasts until a character, Return or Control-C. With the timer on some
// time-out always applies: a peer whose Send-Init asks for none (TIME 0)
// gets this side's own wish for it (SET RECEIVE TIMEOUT), or the default
// when that is 0 too, so a peer that falls silent cannot hold us for ever.
constexpr std::uint8_t packetTimeoutSeconds(const GlobalFlags& flags, const LinkParams& link) {
  constexpr std::uint8_t kDefault = LinkParams{}.sendTimeout;
  if (flags.packetTimer == 0) return 0;
  if (link.sendTimeout != 0) return link.sendTimeout;
  return link.recvTimeout != 0 ? link.recvTimeout : kDefault;
}
constexpr bool packetTimeoutInForce(const GlobalFlags& flags, const LinkParams& link) {
  return packetTimeoutSeconds(flags, link) != 0;
}

// Parity is added in software, so with any parity but NONE bit 7 is noise.
constexpr std::uint8_t receivedCharMask(const PortConfig& port) {
  return port.parity == kParityNone ? 0xFF : 0x7F;
}
constexpr std::uint8_t receivedChar(std::uint8_t c, const PortConfig& port) {
  return static_cast<std::uint8_t>(c & receivedCharMask(port));
}

enum class LineEndAction : std::uint8_t {
  Parse,           // parse the line
  Fail,            // the read fails
  Abort,           // state "A"; the read fails
  AbortWithError,  // send an E packet kUserInterventionText; state "A"; the read fails
};

struct LineEnd {
  LineEndAction action = LineEndAction::Fail;
  const char* notice = nullptr;  // for showInterruptNotice, or none
};

// `lineComplete` is false when readCharTimed failed during collection or the
// handshake wait.
LineEnd judgeLineEnd(bool lineComplete, std::uint8_t interruptBefore, std::uint8_t interruptNow, bool toScreen);

}  // namespace varlin
