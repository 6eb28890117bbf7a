/*
 * Turns the outcome of a packet wait, and the interrupt request before and after it, into one
 * action and an optional notice.
 */
#include "protocol/packet_wait.h"

namespace varlin {

namespace {
const char* noticeFor(std::uint8_t interrupt, bool toScreen) {
  if (toScreen) return nullptr;
  return interrupt == 'X' ? kFileInterruptText : kFileGroupInterruptText;
}
}  // namespace

LineEnd judgeLineEnd(bool lineComplete, std::uint8_t interruptBefore, std::uint8_t interruptNow, bool toScreen) {
  const bool changed = interruptNow != interruptBefore;
  if (lineComplete) {
    if (!changed) return {LineEndAction::Parse, nullptr};
    if (interruptNow == 'E') return {LineEndAction::AbortWithError, nullptr};
    return {LineEndAction::Parse, noticeFor(interruptNow, toScreen)};
  }
  // Tested without regard to changed, so a C or E pending from before the wait still aborts a
  // failed read; after a complete line only a new E does.
  if (interruptNow == 'C') return {LineEndAction::Abort, nullptr};
  if (interruptNow == 'E') return {LineEndAction::AbortWithError, nullptr};
  if (changed) return {LineEndAction::Fail, noticeFor(interruptNow, toScreen)};
  return {LineEndAction::Fail, nullptr};
}

}  // namespace varlin
