/*
 * Collects keys into the caller's buffer until Enter or the end of input, with count as the sole
 * record of the length: rubbing out and Ctrl-U only lower it, so bytes past the returned count may
 * be leftovers.
 */
#include "protocol/password_entry.h"

#include "platform/screen/screen_ops.h"

namespace varlin {

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kCtrlU = 0x15;
constexpr std::uint8_t kDel = 0x7F;
constexpr std::uint8_t kScanKeypadDelete = 0x53;
constexpr std::uint8_t kScanLeft = 0x4B;

}  // namespace

std::optional<std::size_t> readPassword(Pc& pc, std::span<std::uint8_t> buffer) {
  std::size_t count = 0;
  for (;;) {
    WaitResult why = WaitResult::Key;
    const auto key = pc.readKey(&why);
    if (!key) {
      if (why == WaitResult::Interrupt) return std::nullopt;
      return count;
    }
    // Extended keys carry no character; keypad Delete and Left rub out like Backspace, and the
    // others are skipped here so that their zero code is not stored.
    const bool extended = key->charCode == 0 && key->scanCode != 0;
    bool rubOut = false;
    if (extended) {
      rubOut = key->scanCode == kScanKeypadDelete || key->scanCode == kScanLeft;
      if (!rubOut) continue;
    } else {
      const std::uint8_t c = key->charCode;
      if (c == kCr) {
        pc.console.putChar('\r');
        return count;
      }
      if (c == kCtrlC) return std::nullopt;
      if (c == kCtrlU) {
        pc.console.print("\r");
        pc.console.print(kPasswordPrompt);
        clearToEol(pc.video);
        count = 0;
        continue;
      }
      rubOut = c == kBackspace || c == kDel;
      if (!rubOut) {
        // With an 8-byte buffer the ninth character rings the bell and is dropped; the entry goes
        // on.
        if (count == buffer.size()) {
          pc.bell();
          continue;
        }
        buffer[count++] = c;
        continue;
      }
    }
    if (count == 0) {
      pc.bell();
      continue;
    }
    --count;
  }
}

}  // namespace varlin
