#include "terminal/terminal_loop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/screen/ascii.h"
#include "platform/screen/key_table.h"
#include "platform/screen/screen_ops.h"
#include "platform/serial/port_config.h"
#include "terminal/mode_line.h"
#include "terminal/vt102_keys.h"

namespace varlin {
namespace {

constexpr int kScreenful = 24;
constexpr int kAllTheWay = 1000;
// Plain mode: the host's answer to what was typed is shown until it has
// been quiet this long.
constexpr std::chrono::seconds kPlainQuiet{1};
// The longest a flood of output goes undrawn.
constexpr std::chrono::milliseconds kFrame{20};
// How long line 25 says that a lost line is back.
constexpr std::chrono::seconds kReturnNote{3};

// The nearer of two deadlines, either of which may be absent.
std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

TerminalLoop::TerminalLoop(Services services)
    : emulator(services.pc.video, *this), vt102(services.pc.video, *this), services_(std::move(services)) {}

TerminalLoop::Exit TerminalLoop::runTerminal(TermParams& params) {
  enter(params);
  services_.port.setTerminalOutput(true);
  const Exit exit = loop();
  // What was typed before the escape character goes before the escape
  // command acts, within the bounds of a write.
  if (exit != Exit::LineLost) services_.port.finishQueued();
  // A script types ahead: the host's answer to its last lines is shown
  // before the escape command acts or the session ends.
  if (!fullScreen_ && exit != Exit::LineLost) showUntilQuiet();
  services_.port.setTerminalOutput(false);
  services_.sessionLog.writePartial();
  leave();
  if (exit == Exit::LineLost) services_.port.receiveByte();  // tells of the loss, once
  return exit;
}

TerminalLoop::Exit TerminalLoop::loop() {
  Pc& pc = services_.pc;
  SerialPort& port = services_.port;
  std::optional<Clock::time_point> frameEnd;
  for (;;) {
    if (handleKeys()) return Exit::EscapeChar;
    // Everything the ring holds, keys in between, then one present (in
    // waitFor): a flood of output is drawn once per batch, not per byte.
    bool drained = false;
    while (port.waiting() > 0) {
      const std::optional<std::uint8_t> byte = port.receiveByte();
      if (!byte) break;
      drained = true;
      showHostByte(*byte);
      if (!pc.keyboard.empty() && handleKeys()) return Exit::EscapeChar;
    }
    services_.sessionLog.writePartialIfDue();
    checkLogFailure();
    port.sendQueued();
    // While the host keeps talking, what comes within one frame is one
    // batch: the screen is shown once a frame, and at once when it stops.
    if (drained && !frameEnd) frameEnd = Clock::now() + kFrame;
    if (drained && moreOutputBefore(*frameEnd)) continue;
    frameEnd.reset();
    // Bytes that came before the loss are shown first; a loss for good is
    // told once the terminal has cleared line 25.
    if (port.lineLost() && port.waiting() == 0) {
      if (!port.lineMayReturn()) return Exit::LineLost;
      if (const std::optional<Exit> exit = awaitLine()) return *exit;
      continue;
    }
    if (pc.keyboard.endOfInput()) return Exit::EndOfInput;
    if (returnNoteEnds_ && Clock::now() >= *returnNoteEnds_) {
      returnNoteEnds_.reset();
      if (params_->has(TermParams::kModeLineOff)) {
        clearStatusLine();
        emulator.showCursor();
      } else {
        drawModeLine();
      }
    }
    // The line's room is waited for with everything else, never alone; the
    // log's record not yet full wakes us when it is due in the file.
    port.sendQueued();
    const std::optional<Clock::time_point> due =
        earliest(earliest(port.queueHoldEnds(), services_.sessionLog.partialDue()), returnNoteEnds_);
    if (pc.waitFor(due, port.wakeSource(), Keys::Heard, Screen::Shown, port.queueSource()) == WaitResult::Interrupt)
      services_.onCtrlC();
  }
}

std::optional<TerminalLoop::Exit> TerminalLoop::awaitLine() {
  Pc& pc = services_.pc;
  SerialPort& port = services_.port;
  LineReturn& awaited = port.awaitReturn();
  const std::string& where = port.lineSpec(port.com1Selected());
  returnNoteEnds_.reset();
  const auto columns = static_cast<std::size_t>(emulator.state.screenColumns);
  showOnStatusLine(lineLostText(where, escapeCharName(params_->escapeChar) + " C", columns));
  for (;;) {
    if (awaited.due() && port.reopenLine()) {
      showOnStatusLine(lineBackText(where, columns));
      // Plain mode has no line 25 to give back to the mode line.
      if (fullScreen_) returnNoteEnds_ = Clock::now() + kReturnNote;
      return std::nullopt;
    }
    // Keys have no line to go to; the escape character still leads to the
    // escape commands.
    while (const std::optional<KeyEvent> key = pc.keyboard.pop())
      if (key->charCode == params_->escapeChar) return Exit::EscapeChar;
    if (pc.keyboard.endOfInput()) return Exit::EndOfInput;
    services_.sessionLog.writePartialIfDue();
    checkLogFailure();
    const WaitResult heard =
        pc.waitFor(earliest(awaited.nextLook(), services_.sessionLog.partialDue()), awaited.source());
    if (heard == WaitResult::Interrupt) services_.onCtrlC();
    if (heard == WaitResult::Ready) awaited.heard();
  }
}

void TerminalLoop::showUntilQuiet() {
  SerialPort& port = services_.port;
  for (;;) {
    while (port.waiting() > 0) {
      const std::optional<std::uint8_t> byte = port.receiveByte();
      if (!byte) break;
      showHostByte(*byte);
    }
    checkLogFailure();
    if (port.lineLost()) return;
    port.sendQueued();
    // Keys are left for the escape command; the text shown goes out when
    // that command waits.
    const WaitResult heard =
        services_.pc.waitFor(Clock::now() + kPlainQuiet, port.wakeSource(), Keys::Left, Screen::Held);
    if (heard == WaitResult::Interrupt) services_.onCtrlC();
    if (heard != WaitResult::Ready) return;
  }
}

bool TerminalLoop::moreOutputBefore(Clock::time_point frameEnd) {
  // Not even a look once the frame is over: the screen is due.
  if (Clock::now() >= frameEnd) return false;
  // A key is looked at (and the screen shown) at once; till then the
  // screen waits for the frame's end.
  SerialPort& port = services_.port;
  const WaitResult heard =
      services_.pc.waitFor(frameEnd, port.wakeSource(), Keys::Noticed, Screen::Held, port.queueSource());
  if (heard == WaitResult::Interrupt) services_.onCtrlC();
  // Room on the line: the queue is sent on the way round, and the frame
  // goes on.
  return heard == WaitResult::Ready || heard == WaitResult::Writable;
}

TerminalLoop::HostAnswer TerminalLoop::awaitText(TermParams& params, AwaitedTexts& texts,
                                                 Clock::time_point deadline) {
  Pc& pc = services_.pc;
  SerialPort& port = services_.port;
  enterScript(params);
  HostAnswer answer;
  std::optional<Clock::time_point> frameEnd;
  for (;;) {
    bool drained = false;
    while (answer.text == 0) {
      const std::span<const std::uint8_t> waiting = port.receivable();
      if (waiting.empty()) break;
      drained = true;
      std::size_t used = 0;
      while (used < waiting.size() && answer.text == 0) {
        const std::uint8_t byte = waiting[used++];
        showHostByte(byte);
        answer.text = texts.feed(static_cast<std::uint8_t>(byte & 0x7F));
      }
      port.consume(used);
    }
    checkLogFailure();
    if (answer.text != 0) {
      answer.how = Awaited::Came;
      break;
    }
    if (port.lineLost() && port.waiting() == 0) {
      answer.how = Awaited::LineLost;
      break;
    }
    // A host that never stops talking keeps the line readable: the time is
    // looked at here, not left to the wait.
    if (Clock::now() >= deadline) {
      answer.how = Awaited::TimedOut;
      break;
    }
    // A flood of output is drawn once a frame, as in a session.
    if (fullScreen_ && drained && !frameEnd) frameEnd = std::min(Clock::now() + kFrame, deadline);
    if (fullScreen_ && drained && moreOutputBefore(*frameEnd)) continue;
    frameEnd.reset();
    const WaitResult heard = pc.waitInScript(deadline, port.wakeSource());
    if (heard == WaitResult::Interrupt) {
      services_.onCtrlC();
      answer.how = Awaited::Interrupted;
      break;
    }
    // The wait itself failed: nothing more can come in time.
    if (heard == WaitResult::EndOfInput) break;
  }
  leaveScript();
  if (answer.how == Awaited::LineLost) port.receiveByte();  // tells of the loss, once
  return answer;
}

bool TerminalLoop::typeText(TermParams& params, std::span<const std::uint8_t> bytes) {
  if (params.has(TermParams::kLocalEcho)) {
    enterScript(params);
    for (const std::uint8_t c : bytes) echoChar(c);
    checkLogFailure();
    leaveScript();
  }
  return services_.port.sendBytes(bytes);
}

void TerminalLoop::enterScript(TermParams& params) {
  params_ = &params;
  fullScreen_ = services_.pc.frontend.fullScreen();
  Console& console = services_.pc.console;
  const Video& video = services_.pc.video;
  const std::pair<int, int> cursor{video.cursorRow(), video.cursorCol()};
  const bool goesOn = scriptCursor_ == cursor && lastPort_ == params.port;
  if (!goesOn) {
    // Not over what the commands wrote: on a line of its own, and on the
    // emulated screen, which has no line 25.
    if (!video.rowText(cursor.first).empty()) console.print("\r\n");
    if (fullScreen_ && video.cursorRow() >= params.rows) console.print("\n");
  }
  // Cursor, attribute and parse state start afresh from the console.
  beginEmulator(params, !goesOn);
  // What the dialogue leaves is the screen the next session puts back.
  withEmulator([this](auto& e) { e.state.screenSaved = fullScreen_; });
}

void TerminalLoop::leaveScript() {
  leave();
  const Video& video = services_.pc.video;
  scriptCursor_ = {video.cursorRow(), video.cursorCol()};
}

void TerminalLoop::enter(TermParams& params) {
  scriptCursor_.reset();
  returnNoteEnds_.reset();
  params_ = &params;
  fullScreen_ = services_.pc.frontend.fullScreen();
  beginEmulator(params, lastPort_ != params.port);
  if (!fullScreen_) return;
  withEmulator([this](auto& e) {
    if (e.state.screenSaved) {
      for (int row = 0; row < e.state.screenRows; ++row) e.writeRow(row, screenSave_[row]);
    }
    e.state.screenSaved = true;
  });
  clearStatusLine();
  if (!params.has(TermParams::kModeLineOff)) drawModeLine();
  withEmulator([](auto& e) { e.showCursor(); });
}

void TerminalLoop::beginEmulator(const TermParams& params, bool fresh) {
  const bool wantVt102 = params.has(TermParams::kVt102);
  if (wantVt102 != vt102Active_) fresh = true;
  vt102Active_ = wantVt102;
  lastPort_ = params.port;
  // UTF-8 needs all 8 bits; with parity the eighth is not the host's.
  vt102.setEightBitData(params.parity == kParityNone);
  withEmulator([&](auto& e) {
    if (fresh) e.state.screenSaved = false;
    e.beginSession(emulatedParams());
  });
}

TermParams TerminalLoop::emulatedParams() const {
  TermParams emulated = *params_;
  if (!fullScreen_) emulated.set(TermParams::kHeathMode, false);
  return emulated;
}

void TerminalLoop::leave() {
  if (fullScreen_) clearStatusLine();
  withEmulator([this](auto& e) {
    if (fullScreen_) {
      for (int row = 0; row < e.state.screenRows; ++row) screenSave_[row] = e.readRow(row);
    }
    if (e.state.printerEcho) services_.printer.endJob();
  });
  if (vt102Active_) {
    // The next session begins with the printer controller off.
    if (vt102.state.printerController) services_.printer.endJob();
    vt102.endSession();
  }
  // The flags were changed in place: they are the caller's from here on.
  params_ = nullptr;
}

bool TerminalLoop::handleKeys() {
  while (const std::optional<KeyEvent> key = services_.pc.keyboard.pop()) {
    if (key->charCode == params_->escapeChar) return true;
    processKey(*key);
  }
  return false;
}

void TerminalLoop::processKey(const KeyEvent& key) {
  // The keypad + is the terminal's own: never sent, whatever it is defined as.
  if (key.scanCode == scan::kKeypadPlus) {
    toggleModeLine();
    return;
  }
  const KeyDefinitions& definitions = services_.keyDefinitions;
  if (params_->has(TermParams::kKeyMapOn) && definitions.count() > 0) {
    if (const auto definition = definitions.find(keyCodeOf(key))) {
      for (const std::uint8_t c : *definition) typeChar(c);
      return;
    }
  }
  if (vt102Active_ && typeVt102Key(key)) return;
  if (key.charCode != 0) {
    typeChar(key.charCode);
    return;
  }
  specialKey(key.scanCode);
}

// The keys that yield no character; those not listed send a NUL.
void TerminalLoop::specialKey(std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::kCtrlBreak:
      services_.port.sendBreak();
      return;
    case scan::kCtrlPrtSc:
      togglePrinterEcho();
      return;
    // PgDn looks back and PgUp forward, as the keys were laid out here.
    case scan::kPgDn:
      for (int i = 0; i < kScreenful && lookBackOneLine(); ++i) {
      }
      return;
    case scan::kPgUp:
      for (int i = 0; i < kScreenful && lookForwardOneLine(); ++i) {
      }
      return;
    case scan::kEnd:
      for (int i = 0; i < kAllTheWay && lookForwardOneLine(); ++i) {
      }
      return;
    case scan::kHome:
      for (int i = 0; i < kAllTheWay && lookBackOneLine(); ++i) {
      }
      return;
    case scan::kCtrlPgUp:
      if (!lookForwardOneLine()) bell();
      return;
    case scan::kCtrlPgDn:
      if (!lookBackOneLine()) bell();
      return;
    case scan::kUp:
      typeArrow('A');
      return;
    case scan::kDown:
      typeArrow('B');
      return;
    case scan::kRight:
      typeArrow('C');
      return;
    case scan::kLeft:
      typeArrow('D');
      return;
    default:
      typeChar(0x00);
      return;
  }
}

// The Heath-19's cursor keys: ESC and the letter.
void TerminalLoop::typeArrow(std::uint8_t letter) {
  typeChar(ascii::kEsc);
  typeChar(letter);
}

bool TerminalLoop::typeVt102Key(const KeyEvent& key) {
  const Vt102State& state = vt102.state;
  const std::optional<std::string_view> sequence = vt102KeySequence(
      key, {state.cursorKeysApplication, state.keypadApplication, state.newLineMode});
  if (!sequence) return false;
  for (const char c : *sequence) typeChar(static_cast<std::uint8_t>(c));
  return true;
}

void TerminalLoop::typeChar(std::uint8_t c) {
  if (params_ && params_->has(TermParams::kLocalEcho)) echoChar(c);
  services_.port.queueBytes({&c, 1});
}

void TerminalLoop::replyChar(std::uint8_t c) { services_.port.queueBytes({&c, 1}); }

bool TerminalLoop::lookBackOneLine() {
  return withEmulator([](auto& e) {
    LineRing::Line top;
    if (!e.linesAbove.pop(top)) return false;
    e.linesBelow.push(e.readRow(e.state.lastRow));
    e.insertLines(0, 1);
    e.writeRow(0, top);
    return true;
  });
}

bool TerminalLoop::lookForwardOneLine() {
  return withEmulator([](auto& e) {
    LineRing::Line bottom;
    if (!e.linesBelow.pop(bottom)) return false;
    e.linesAbove.push(e.readRow(0));
    e.deleteLines(0, 1);
    e.writeRow(e.state.lastRow, bottom);
    return true;
  });
}

void TerminalLoop::clearStatusLine() {
  Video& video = services_.pc.video;
  video.scrollUp(0, kStatusRow, 0, kStatusRow, Video::kCols - 1, kAttrNormal);
}

void TerminalLoop::showOnStatusLine(std::string_view text) {
  if (!fullScreen_) {
    services_.pc.console.print("\r\n" + std::string(text) + "\r\n");
    return;
  }
  Video& video = services_.pc.video;
  withEmulator([&](auto& e) {
    video.scrollUp(0, kStatusRow, 0, kStatusRow, e.state.lastColumn, kAttrReverse);
    video.setCursor(kStatusRow, 0);
    for (const char c : text.substr(0, e.state.screenColumns)) video.teletype(static_cast<std::uint8_t>(c));
    e.showCursor();
  });
}

std::string TerminalLoop::modeLineText() const { return modeLine(*params_); }

void TerminalLoop::toggleModeLine() {
  if (!fullScreen_) return;
  if (params_->has(TermParams::kModeLineOff)) {
    drawModeLine();
    params_->set(TermParams::kModeLineOff, false);
  } else {
    clearStatusLine();
    params_->set(TermParams::kModeLineOff, true);
  }
  withEmulator([](auto& e) { e.showCursor(); });
}

void TerminalLoop::togglePrinterEcho() {
  const bool echo = withEmulator([](auto& e) { return e.state.printerEcho = !e.state.printerEcho; });
  if (!echo) services_.printer.endJob();
  params_->set(TermParams::kModeLineOff, false);
  showOnStatusLine(echo ? "Printer: on" : "Printer: off");
}

void TerminalLoop::logChar(std::uint8_t c) {
  // Logging stops at once when the log fails, before its message is shown.
  if (params_ && params_->has(TermParams::kLoggingActive) && services_.sessionLog.isOpen())
    services_.sessionLog.logChar(c);
}

void TerminalLoop::printerChar(std::uint8_t c) {
  Printer& printer = services_.printer;
  const int error = printer.write({&c, 1});
  if (error == 0) return;
  // A printer that cannot take the echo is said once; the echo stops.
  withEmulator([](auto& e) { e.state.printerEcho = false; });
  showOnStatusLine(!printer.isOpen() && !printer.openError().empty()
                       ? printer.openError()
                       : "?Unable to write to printer " + printer.target() + ": " +
                             std::strerror(error));
}

void TerminalLoop::printerJobEnded() { services_.printer.endJob(); }

void TerminalLoop::bell() { services_.pc.bell(); }

void TerminalLoop::consoleChar(std::uint8_t c) {
  if (fullScreen_ || plainText_.keep(c)) services_.pc.console.putChar(c);
}

// ESC and the one character after it, ESC Y and its two coordinates, and
// ESC [ up to its final character.
bool TerminalLoop::PlainText::keep(std::uint8_t c) {
  switch (state) {
    case State::Text:
      if (c != ascii::kEsc) return true;
      state = State::AfterEscape;
      return false;
    case State::AfterEscape:
      state = c == '[' ? State::Bracket : c == 'Y' ? State::Address1 : State::Text;
      return false;
    case State::Address1:
      state = State::Address2;
      return false;
    case State::Address2:
      state = State::Text;
      return false;
    case State::Bracket:
      if (c >= 0x40 && c <= 0x7E) state = State::Text;
      return false;
  }
  return true;
}

void TerminalLoop::checkLogFailure() {
  const std::string failure = services_.sessionLog.takeFailure();
  if (failure.empty()) return;
  params_->set(TermParams::kLoggingActive, false);
  withEmulator([this](auto& e) { e.setParams(emulatedParams()); });
  showOnStatusLine(failure);
}

}  // namespace varlin
