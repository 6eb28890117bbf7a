#pragma once
// The terminal: moves the host's bytes through the emulator of the session's
// type (the Heath-19 or the VT102) onto the screen and the user's keys to the
// host until the escape character is typed. Keys are translated on the way
// (key definitions, the emulated terminal's cursor and function keys, the
// keys that act locally), the mode line is kept on
// line 25, and the screen is saved on the way out so that the next session
// on the same port, or the return from an escape command, puts it back.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/files/printer.h"
#include "platform/pc.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"
#include "platform/serial/serial_port.h"
#include "terminal/awaited_texts.h"
#include "terminal/heath19.h"
#include "terminal/key_definitions.h"
#include "terminal/session_log.h"
#include "terminal/term_params.h"
#include "terminal/vt102.h"

namespace varlin {

class TerminalLoop : public EmulatorHost {
 public:
  // What a session uses, all of it owned by the caller and outliving the loop.
  struct Services {
    Pc& pc;  // the screen, keyboard, console and frontend, and the one wait
    SerialPort& port;
    Printer& printer;  // the printer echo
    SessionLog& sessionLog;
    const KeyDefinitions& keyDefinitions;
    // SIGINT from outside during a session: the program's Ctrl-C.
    std::function<void()> onCtrlC;
  };

  explicit TerminalLoop(Services services);

  enum class Exit {
    EscapeChar,  // the escape character was typed
    EndOfInput,  // no key will ever come again
    LineLost,    // the line to the host went (reported once)
  };
  // runTerminal: until the escape character, with the flags written back
  // into `params` on the way out.
  Exit runTerminal(TermParams& params);

  // A script's INPUT: the host's output shown as a session shows it
  // (through the emulator, into the session log when it is active), no
  // keys sent, until one of `texts` has come, the deadline passes, Ctrl-C,
  // or the line goes. What came after the text stays in the ring.
  enum class Awaited { Came, TimedOut, Interrupted, LineLost };
  struct HostAnswer {
    Awaited how = Awaited::TimedOut;
    int text = 0;  // Came: which text, from 1
  };
  HostAnswer awaitText(TermParams& params, AwaitedTexts& texts, Clock::time_point deadline);
  // A script's OUTPUT: the bytes to the host, shown first under local echo
  // as typed keys are; false when the line did not take them.
  bool typeText(TermParams& params, std::span<const std::uint8_t> bytes);

  // A character for the host, echoed first when local echo is on.
  void typeChar(std::uint8_t c) override;
  // The emulator's own report: for the host only, never echoed.
  void replyChar(std::uint8_t c) override;

  // What the emulator hands back.
  void logChar(std::uint8_t c) override;
  void printerChar(std::uint8_t c) override;
  void printerJobEnded() override;
  void bell() override;
  void consoleChar(std::uint8_t c) override;

  // Each keeps its state between sessions; the session's type picks one.
  Heath19 emulator;
  Vt102 vt102;

 private:
  void enter(TermParams& params);
  // The session's emulator begun: afresh when `fresh`, or when the type is
  // another than last time (the saved screen is the other one's).
  void beginEmulator(const TermParams& params, bool fresh);
  // Calls `action` with the session's emulator; both have the same screen
  // operations and state names.
  template <class Action>
  decltype(auto) withEmulator(Action&& action) {
    return vt102Active_ ? action(vt102) : action(emulator);
  }
  // A byte from the line: 8 bits to the VT102 (it drops bit 7 itself under
  // parity), 7 to the Heath-19.
  void showHostByte(std::uint8_t byte) {
    if (vt102Active_)
      vt102.processChar(byte);
    else
      emulator.processChar(byte & 0x7F);
  }
  void echoChar(std::uint8_t c) {
    withEmulator([c](auto& e) { e.processChar(c); });
  }
  // A script's dialogue shows the host's text where the console stands,
  // going on from the last dialogue's text when nothing was written since.
  void enterScript(TermParams& params);
  void leaveScript();
  Exit loop();
  // The line is lost and can come back: said on line 25, and waited for
  // with the screen, log and settings kept. Nothing when it is back, else
  // how the session ends meanwhile (the escape character, the end of keys).
  std::optional<Exit> awaitLine();
  // Plain mode: host output until the host has been quiet a while.
  void showUntilQuiet();
  // The flags as the emulator works with them: in plain mode the host's
  // text goes to the console as it comes, there being no screen to emulate.
  TermParams emulatedParams() const;
  void leave();
  // All waiting keys; true when one of them was the escape character.
  bool handleKeys();
  // Whether the host has more to show before `frameEnd`, with no key typed.
  bool moreOutputBefore(Clock::time_point frameEnd);
  void processKey(const KeyEvent& key);
  void specialKey(std::uint8_t scanCode);
  void typeArrow(std::uint8_t letter);
  // What the key sends as a VT102's key, if it is one; false if not.
  bool typeVt102Key(const KeyEvent& key);

  // One line of scroll-back each way; false when there was nothing to move.
  bool lookBackOneLine();
  bool lookForwardOneLine();

  void clearStatusLine();
  // Line 25 in reverse video with the text on it, the cursor put back.
  void showOnStatusLine(std::string_view text);
  void drawModeLine() { showOnStatusLine(modeLineText()); }
  std::string modeLineText() const;
  void toggleModeLine();
  void togglePrinterEcho();
  // A log or printer failure: its message on line 25, that output stopped.
  void checkLogFailure();

  // Plain mode writes the host's text as lines: its escape sequences are
  // left out, as a terminal would not show them either.
  struct PlainText {
    enum class State { Text, AfterEscape, Address1, Address2, Bracket };
    State state = State::Text;
    bool keep(std::uint8_t c);
  };

  Services services_;
  PlainText plainText_;
  TermParams* params_ = nullptr;  // while running
  bool fullScreen_ = true;
  // The emulated screen as it was when the terminal last returned.
  std::array<Video::Row, 24> screenSave_{};
  std::optional<std::uint8_t> lastPort_;
  bool vt102Active_ = false;  // the type of the last session begun
  // Where the last dialogue left the cursor, while no session came since.
  std::optional<std::pair<int, int>> scriptCursor_;
  // Until when line 25 says the line is back, instead of the mode line.
  std::optional<Clock::time_point> returnNoteEnds_;
};

}  // namespace varlin
