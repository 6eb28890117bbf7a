#include "commands/connect_command.h"

#include <chrono>
#include <string>
#include <string_view>

#include "platform/screen/screen_ops.h"
#include "program.h"
#include "commands/status_table.h"
#include "platform/serial/serial_speed_table.h"
#include "terminal/mode_line.h"

namespace varlin {
namespace {

constexpr std::string_view kHelpText =
    "\r\n ?  This message"
    "\r\n C  Close the connection"
    "\r\n S  Status of the connection"
    "\r\n B  Send a break"
    "\r\n H  Hang up: DTR and RTS off for half a second"
    "\r\n M  Toggle mode line"
    "\r\n Q  Quit logging"
    "\r\n R  Resume logging"
    "\r\n 0  Send a null"
    "\r\n Typing the escape character will send it to the host";

enum class Next { Resume, Close };

constexpr auto kHangUpTime = std::chrono::milliseconds(500);

// DTR and RTS down for half a second, then as the settings hold them. The
// wait sleeps; keys typed meanwhile wait for the terminal, and SIGINT ends
// it early.
void hangUp(Program& program) {
  if (!program.port.dropModemLines()) {
    errorBeep(program.pc.video);
    return;
  }
  program.pc.waitFor(Clock::now() + kHangUpTime, {}, Keys::Left);
  program.port.applyLineControls();
}

// An overlay and the prompt under it on line 25. Plain mode has no screen to
// lay it over: the text goes out as lines.
void showWithPrompt(Program& program, std::string_view text, std::string_view prompt) {
  if (program.pc.frontend.fullScreen()) {
    showOverlay(program.pc.video, text);
  } else {
    program.print(text);
    program.print("\r\n");
  }
  program.print(prompt);
}

// Keys until a space; false when input ends first.
bool waitForSpace(Program& program) {
  for (;;) {
    WaitResult why;
    const std::optional<KeyEvent> key = program.pc.readKey(&why);
    if (key && key->charCode == ' ') return true;
    if (!key && why == WaitResult::EndOfInput) return false;
  }
}

// One escape command, after the terminal has returned on the escape character.
Next escapeCommand(Program& program) {
  TermParams& params = program.termParams;
  for (;;) {
    WaitResult why;
    const std::optional<KeyEvent> key = program.pc.readKey(&why);
    if (!key) {
      if (why == WaitResult::EndOfInput) return Next::Close;
      continue;
    }
    const std::uint8_t c = key->charCode;
    if (c == ' ') return Next::Resume;
    // A letter in either case, its control character and the character 0x20
    // above that control character all give the same command.
    const std::uint8_t letter = static_cast<std::uint8_t>((c & 0xDF) | 0x40);
    if (letter == 'C') return Next::Close;
    if (letter == 'S') {
      // A script has no screen to read at leisure: it is not kept waiting.
      if (!program.pc.frontend.fullScreen()) {
        showWithPrompt(program, buildStatusText(program), "");
        return Next::Resume;
      }
      showWithPrompt(program, buildStatusText(program), "Type space to continue");
      return waitForSpace(program) ? Next::Resume : Next::Close;
    }
    if (letter == 'B') {
      program.port.sendBreak();
    } else if (letter == 'M') {
      params.set(TermParams::kModeLineOff, !params.has(TermParams::kModeLineOff));
    } else if (c == '?') {
      showWithPrompt(program, kHelpText, "Command>");
      continue;
    } else if (c == params.escapeChar) {
      program.port.sendByte(c);
    } else if (c == 'H' || c == 'h') {
      // Only the letter: its control character is Backspace, too easily
      // typed for a command that may reset the board on the line.
      hangUp(program);
    } else if (letter == 'Q' && params.has(TermParams::kLoggingActive)) {
      params.set(TermParams::kLoggingActive, false);
    } else if (letter == 'R' && program.sessionLog.isOpen() &&
               !params.has(TermParams::kLoggingActive)) {
      params.set(TermParams::kLoggingActive, true);
    } else if (c == '0') {
      program.port.sendByte(0x00);
    } else {
      errorBeep(program.pc.video);
    }
    return Next::Resume;
  }
}

}  // namespace

void fillTermParams(Program& program) {
  TermParams& params = program.termParams;
  const PortConfig& port = program.currentPort();
  const bool modeLineOff = params.has(TermParams::kModeLineOff);
  params.flags = 0;
  params.set(TermParams::kLocalEcho, port.localEcho != 0);
  params.set(TermParams::kModeLineOff, modeLineOff);
  params.set(TermParams::kShowControls, program.flags.debugMode != 0);
  params.set(TermParams::kKeyMapOn, true);
  params.set(TermParams::kHeathMode, program.flags.heath19Emulation != 0);
  params.set(TermParams::kLoggingActive, program.sessionLog.isOpen());
  params.set(TermParams::kVt102, program.flags.terminalType == kTerminalVt102);
  params.port = program.flags.portIsCom1 ? 1 : 0;
  params.columns = 80;
  params.rows = 24;
  params.bellTone = 0x02DC;
  params.escapeChar = program.link.escapeChar;
  params.speed = static_cast<std::uint8_t>(port.baudIndex & 0xFF);
  params.bitsPerSecond = bitsPerSecondOf(port).value_or(0);
  params.parity = port.parity;
}

bool connectCommand(Program& program) {
  if (!program.comnd.confirm()) return false;
  program.print("\r\n\r\n[Connecting to host, type " + escapeCharName(program.link.escapeChar) +
                " C to return to PC]\r\n\r\n\r\n");
  fillTermParams(program);
  if (!program.port.openPort()) return false;
  for (;;) {
    switch (program.terminal.runTerminal(program.termParams)) {
      case TerminalLoop::Exit::EscapeChar:
        if (escapeCommand(program) == Next::Resume) continue;
        break;
      case TerminalLoop::Exit::EndOfInput:
        break;
      case TerminalLoop::Exit::LineLost:
        program.port.closePort();
        return false;
    }
    program.port.closePort();
    return true;
  }
}

}  // namespace varlin
