#include "protocol/line_return_wait.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/screen/screen_ops.h"

namespace varlin {
namespace {

constexpr std::uint8_t kCtrlC = 3;

// On line 25 of the full screen; plain output has it on a line of its own.
void tell(const TransferContext& context, std::string_view text) {
  Pc& pc = context.pc;
  if (!pc.frontend.fullScreen()) {
    if (pc.video.cursorCol() != 0) context.print("\r\n");
    context.print(std::string(text) + "\r\n");
    return;
  }
  const int row = pc.video.cursorRow();
  const int col = pc.video.cursorCol();
  statusLineMessage(pc.video, pc.console, text);
  pc.video.setCursor(row, col);
}

}  // namespace

bool awaitLineReturn(const TransferContext& context) {
  Pc& pc = context.pc;
  SerialPort& port = context.port;
  LineReturn& awaited = port.awaitReturn();
  const std::string& where = port.lineSpec(port.com1Selected());
  tell(context, lineLostText(where, "Ctrl-C", Video::kCols));
  // In plain mode the keys are the script's next commands: left unread.
  const Keys keys = pc.frontend.fullScreen() ? Keys::Heard : Keys::Left;
  for (;;) {
    if (awaited.due() && port.reopenLine()) {
      tell(context, lineBackText(where, Video::kCols));
      return true;
    }
    while (const std::optional<KeyEvent> key = pc.keyboard.pop()) {
      if (key->charCode == kCtrlC) {
        context.transfer.interruptRequest = 'C';
        return false;
      }
    }
    const WaitResult heard = pc.waitFor(awaited.nextLook(), awaited.source(), keys);
    if (heard == WaitResult::Interrupt) {
      context.transfer.interruptRequest = 'C';
      return false;
    }
    if (heard == WaitResult::Ready) awaited.heard();
  }
}

}  // namespace varlin
