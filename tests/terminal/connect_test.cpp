// CONNECT on a scripted PC, with the test playing the host on COM1's other
// end: the escape commands, the parameter block from one session to the
// next, key translation, scroll-back, the printer echo and the saved screen;
// in VT102 mode what the host's ANSI draws, the keys and the reports.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/key_table.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/program_with_peer.h"
#include "support/session.h"
#include "terminal/mode_line.h"
#include "terminal/vt102.h"

namespace varlin {
namespace {

using testing::Session;

KeyEvent named(TermKey key, std::uint8_t mods = 0) { return keyForTermKey(key, mods); }
std::vector<KeyEvent> keysOf(std::string_view typed) {
  std::vector<KeyEvent> keys;
  for (char c : typed) keys.push_back(keyForByte(static_cast<std::uint8_t>(c)));
  return keys;
}

// A CONNECT session whose host end the test holds.
struct Connected {
  explicit Connected(std::string_view typed = "connect\r", ProgramOptions options = {})
      : s(typed, std::move(options)) {}

  // Host output, sent once the terminal first looks at the keyboard (the
  // port is open then), and waited for until `shown` holds.
  void hostSendsThen(std::string output, std::function<bool(const Session&)> shown,
                     std::vector<KeyEvent> keys) {
    auto sent = std::make_shared<bool>(false);
    s.frontend.typeKeysWhen(
        [this, sent, output = std::move(output), shown = std::move(shown)] {
          if (!*sent) {
            *sent = true;
            EXPECT_EQ(send(s.hostEnd[0].get(), output.data(), output.size(), 0),
                      static_cast<ssize_t>(output.size()));
          }
          return shown(s);
        },
        std::move(keys));
  }
  // Keys after `look` has seen the screen as the keys before left it.
  void then(std::function<void(const Session&)> look, std::vector<KeyEvent> keys) {
    s.frontend.typeKeysWhen([this, look = std::move(look)] {
      look(s);
      return true;
    }, std::move(keys));
  }
  void then(std::function<void(const Session&)> look, std::string_view typed) {
    then(std::move(look), keysOf(typed));
  }

  std::string run() {
    s.program.run();
    return hostHeard();
  }
  // Everything the program sent to the host.
  std::string hostHeard() {
    std::string heard;
    char buffer[512];
    ssize_t n;
    while ((n = recv(s.hostEnd[0].get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      heard.append(buffer, static_cast<std::size_t>(n));
    return heard;
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> all;
    for (int r = 0; r < 24; ++r) all.push_back(s.row(r));
    return all;
  }

  Session s;
};

TEST(Connect, BannerNamesTheEscapeCharacter) {
  struct Case {
    const char* typed;
    const char* banner;
  };
  for (const Case c : {Case{"connect\r", "[Connecting to host, type Control-] C to return to PC]"},
                       Case{"set escape !\rc\r", "[Connecting to host, type ! C to return to PC]"}}) {
    Connected t(c.typed);
    t.run();
    EXPECT_NE(t.s.console().find(std::string("\r\n\r\n") + c.banner + "\r\n\r\n\r\n"),
              std::string::npos)
        << t.s.console();
  }
}

TEST(Connect, EscapeCommands) {
  struct Case {
    std::string keys;   // after the escape character
    std::string heard;  // by the host, the "x" typed afterwards included when the terminal resumed
    std::uint64_t bells;
  };
  const std::string esc = "\x1d";
  std::vector<Case> cases = {
      {" ", "x", 0},
      // S waits for a space; a key before it is not sent.
      {"Sy ", "x", 0}, {"sy ", "x", 0}, {"\x13y ", "x", 0}, {"3y ", "x", 0},
      // B sends a break (which a socket has no way to show) and resumes.
      {"B", "x", 0}, {"b", "x", 0}, {"\x02", "x", 0}, {"\"", "x", 0},
      {"M", "x", 0}, {"m", "x", 0}, {"\r", "x", 0}, {"-", "x", 0},
      // Without a log file there is nothing to quit or resume.
      {"Q", "x", 1}, {"q", "x", 1}, {"\x11", "x", 1}, {"1", "x", 1},
      {"R", "x", 1}, {"r", "x", 1}, {"\x12", "x", 1}, {"2", "x", 1},
      {"0", std::string("\0x", 2), 0},
      {esc, esc + "x", 0},
      {"z", "x", 1},
      {"?c", "", 0},  // the help leaves the next key to the escape level
      {"? ", "x", 0},
  };
  for (const char* close : {"C", "c", "\x03", "#"}) cases.push_back({close, "", 0});
  for (const Case& c : cases) {
    SCOPED_TRACE("escape then " + c.keys);
    Connected t("connect\r" + esc + c.keys + "x");
    EXPECT_EQ(t.run(), c.heard);
    EXPECT_EQ(t.s.pc.video.bells(), c.bells);
  }
}

TEST(Connect, EscapeCharacterThatIsACommandCannotBeSentByTypingItTwice) {
  // Ctrl-C as the escape character: typed twice it closes the connection.
  Connected t("connect\r\x03\x03x");
  t.s.program.link.escapeChar = 0x03;
  EXPECT_EQ(t.run(), "");
}

TEST(Connect, StatusOverlayWaitsForASpace) {
  Connected t("connect\r\x1d" "3");
  std::vector<std::string> seen;
  t.then([&](const Session& s) { seen = {s.row(0), s.row(24)}; }, "y");
  t.then([&](const Session& s) { seen.push_back(s.row(24)); }, " x");
  std::uint8_t attrAfter = 0;
  t.then([&](const Session& s) { attrAfter = s.pc.video.cell(0, 1).attr; }, std::vector<KeyEvent>{});
  EXPECT_EQ(t.run(), "x");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].substr(0, 22), " HEATH-19 emulation On");
  EXPECT_EQ(seen[1], "Type space to continue");
  EXPECT_EQ(seen[2], "Type space to continue") << "a key other than space is ignored";
  EXPECT_EQ(attrAfter, kAttrNormal) << "the overlay is gone on resuming";
}

TEST(Connect, HelpOverlayThenACommand) {
  Connected t("connect\r\x1d?");
  std::vector<std::string> seen;
  t.then([&](const Session& s) {
    for (int r = 0; r <= 11; ++r) seen.push_back(s.row(r));
    seen.push_back(s.row(24));
  }, "c");
  t.run();
  const std::vector<std::string> expected = {
      "", " ?  This message", " C  Close the connection", " S  Status of the connection",
      " B  Send a break", " H  Hang up: DTR and RTS off for half a second",
      " M  Toggle mode line", " Q  Quit logging", " R  Resume logging",
      " 0  Send a null", " Typing the escape character will send it to the host", "",
      "Command>"};
  EXPECT_EQ(seen, expected);
}

TEST(Connect, ModeLineOffSurvivesTheNextSession) {
  Connected t("connect\r");
  std::vector<std::string> line25;
  const auto look = [&](const Session& s) { line25.push_back(s.row(24)); };
  t.then(look, "\x1dm\x1d" "c" "connect\r");
  t.then(look, std::vector<KeyEvent>{named(TermKey::F11)});  // keypad +
  t.then(look, std::vector<KeyEvent>{});
  t.run();
  const std::string shown =
      "Esc chr: ^], Port: 1, Speed: 1200, Parity: None, Echo: Lcl, Type ^]? for Help";
  EXPECT_EQ(line25, (std::vector<std::string>{shown, "", shown}));
  EXPECT_FALSE(t.s.program.termParams.has(TermParams::kModeLineOff));
}

TEST(Connect, ParamsAreRebuiltFromTheSettingsEachSession) {
  Connected t("set local-echo on\rset parity odd\rset debug on\rset heath19 off\rconnect\r");
  TermParams first;
  t.then([&](const Session& s) { first = s.program.termParams; },
         "\x1dm\x1d" "c" "set local-echo off\rset heath19 on\rconnect\r");
  t.run();
  EXPECT_EQ(first.flags, TermParams::kLocalEcho | TermParams::kShowControls | TermParams::kKeyMapOn);
  // The second session keeps only the mode-line flag of the first.
  const TermParams& second = t.s.program.termParams;
  EXPECT_EQ(second.flags, TermParams::kModeLineOff | TermParams::kShowControls |
                              TermParams::kKeyMapOn | TermParams::kHeathMode);
  EXPECT_EQ(second.parity, kParityOdd);
  EXPECT_EQ(second.speed, 8);
  EXPECT_EQ(second.port, 1);
  EXPECT_EQ(second.escapeChar, 0x1D);
}

TEST(Connect, KeysSentToTheHost) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::string>> definitions;
    std::vector<KeyEvent> keys;
    std::string heard;
  };
  const std::vector<Case> cases = {
      {"arrows", {},
       {named(TermKey::Up), named(TermKey::Down), named(TermKey::Right), named(TermKey::Left)},
       "\x1b" "A" "\x1b" "B" "\x1b" "C" "\x1b" "D"},
      {"a definition replaces the arrow's sequence", {{72, "up!"}}, {named(TermKey::Up)}, "up!"},
      {"an undefined function key sends one NUL", {}, {named(TermKey::F5)}, std::string(1, '\0')},
      {"Alt with a letter has no character", {}, {*keyForAltByte('x')}, std::string(1, '\0')},
      {"Backspace sends DEL from start-up", {}, {keyForByte(0x7F)}, "\x7f"},
      {"Shift-F1 by its key code", {{596, "sf1\\15"}}, {named(TermKey::F1, kModShift)}, "sf1\r"},
      {"the keypad + is never sent", {{0x4E, "plus"}}, {named(TermKey::F11)}, ""},
      {"a typed character", {{0x1E, "not a"}}, {keyForByte('a')}, "not a"},
      {"with Shift it is another key", {{0x1E, "not a"}}, {keyForByte('A')}, "A"},
      {"the keypad - is a character", {}, {named(TermKey::F11, kModShift)}, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connected t;
    for (const auto& [code, text] : c.definitions)
      ASSERT_EQ(t.s.program.keyDefinitions.defineKey(code, text), KeyDefinitions::Result::Stored);
    t.then([](const Session&) {}, c.keys);
    EXPECT_EQ(t.run(), c.heard);
  }
}

TEST(Connect, LocalEchoGoesThroughTheEmulator) {
  Connected t("set local-echo on\rconnect\r");
  int rowBefore = -1;
  t.hostSendsThen("\x1b" "E\r\n\r\n",
                  [&](const Session& s) {
                    rowBefore = s.program.terminal.emulator.state.cursorRow;
                    return rowBefore == 2;
                  },
                  {keyForByte('h'), keyForByte('i'), named(TermKey::Up)});
  std::string row2;
  int rowAfter = -1;
  t.then([&](const Session& s) {
    row2 = s.row(2);
    rowAfter = s.program.terminal.emulator.state.cursorRow;
  }, std::vector<KeyEvent>{});
  EXPECT_EQ(t.run(), "hi\x1b" "A");
  EXPECT_EQ(row2, "hi");
  EXPECT_EQ(rowAfter, 1) << "ESC A moved the local cursor";
}

TEST(Connect, ScrollBackKeys) {
  // 40 lines on a cleared screen: lines 1-17 scroll off the top.
  std::string history = "\x1b" "E";
  for (int i = 1; i <= 40; ++i) history += "line " + std::to_string(i) + "\r\n";
  Connected t;
  std::vector<std::vector<std::string>> screens;
  std::vector<std::uint64_t> bells;
  const auto look = [&](const Session& s) {
    std::vector<std::string> rows;
    for (int r = 0; r < 24; ++r) rows.push_back(s.row(r));
    screens.push_back(rows);
    bells.push_back(s.pc.video.bells());
  };
  t.hostSendsThen(history, [](const Session& s) { return s.row(22) == "line 40"; }, {});
  t.then(look, {named(TermKey::PgDn, kModCtrl)});  // 0: newest
  t.then(look, {named(TermKey::PgDn)});            // 1: one line back
  t.then(look, {named(TermKey::PgDn, kModCtrl)});  // 2: all 17 back
  t.then(look, {named(TermKey::End)});             // 3: nothing above: bell
  t.then(look, {named(TermKey::PgUp, kModCtrl)});  // 4: newest again
  t.then(look, {named(TermKey::Home)});            // 5: nothing below: bell
  t.then(look, {named(TermKey::PgUp)});            // 6: oldest
  t.then(look, std::vector<KeyEvent>{});           // 7: newest
  t.run();
  ASSERT_EQ(screens.size(), 8u);
  const auto newest = screens[0];
  EXPECT_EQ(newest[0], "line 18");
  EXPECT_EQ(newest[23], "");
  EXPECT_EQ(screens[1][0], "line 17");
  EXPECT_EQ(screens[1][23], "line 40");
  std::vector<std::string> oldest;
  for (int i = 1; i <= 24; ++i) oldest.push_back("line " + std::to_string(i));
  EXPECT_EQ(screens[2], oldest) << "PgDn brings back what there is, silently";
  EXPECT_EQ(screens[3], oldest);
  EXPECT_EQ(bells[3], bells[2] + 1) << "Ctrl-PgDn with nothing above";
  EXPECT_EQ(screens[4], newest) << "End goes back to the newest text exactly";
  EXPECT_EQ(screens[5], newest);
  EXPECT_EQ(bells[5], bells[4] + 1) << "Ctrl-PgUp with nothing below";
  EXPECT_EQ(screens[6], oldest);
  EXPECT_EQ(screens[7], newest);
  EXPECT_EQ(bells[2], bells[0]);
  EXPECT_EQ(t.hostHeard(), "") << "the viewing keys send nothing";
}

TEST(Connect, PrinterEchoForOneSession) {
  ProgramOptions options;
  testing::ScratchDir printerDir;
  const auto printout = printerDir.path() / "printout";
  options.printer = printout.string();
  Connected t("connect\r", options);
  std::string line25;
  t.then([](const Session&) {}, {named(TermKey::F12, kModShift)});  // Ctrl-PrtSc
  t.hostSendsThen("echoed", [&](const Session& s) {
    line25 = s.row(24);
    return s.row(s.program.terminal.emulator.state.cursorRow).ends_with("echoed");
  }, keysOf("\x1d" "cconnect\r"));
  t.hostSendsThen("not echoed", [](const Session& s) {
    return s.row(s.program.terminal.emulator.state.cursorRow).ends_with("not echoed");
  }, {});
  t.run();
  EXPECT_EQ(line25, "Printer: on");
  EXPECT_EQ(testing::readFile(printout), "echoed");
}

TEST(Connect, SavedScreenComesBackOnlyOnTheSamePort) {
  Connected t;
  struct Seen {
    std::string row0;
    int row, col;
  };
  std::vector<Seen> seen;
  const auto look = [&](const Session& s) {
    const EmulatorState& state = s.program.terminal.emulator.state;
    seen.push_back({s.row(0), state.cursorRow, state.cursorCol});
  };
  t.hostSendsThen("\x1b" "Escreen one", [](const Session& s) { return s.row(0) == "screen one"; },
                  keysOf("\x1d" "cconnect\r"));
  t.then(look, "\x1d" "cset port 2\rconnect\r");
  t.then(look, std::vector<KeyEvent>{});
  t.run();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].row0, "screen one");
  EXPECT_EQ(seen[0].row, 0);
  EXPECT_EQ(seen[0].col, 10);
  // On COM2 the cursor is where the banner left it, at the start of a line
  // below the prompt.
  EXPECT_GT(seen[1].row, 0);
  EXPECT_EQ(seen[1].col, 0);
}

TEST(Connect, QuitAndResumeLogging) {
  Connected t;
  std::string error;
  ASSERT_TRUE(t.s.program.sessionLog.open(t.s.pc.disk, 0, *Disk::toFcbName("SESSION.LOG"), error))
      << error;
  const auto showing = [](std::string text) {
    return [text](const Session& s) {
      return s.row(s.program.terminal.emulator.state.cursorRow).ends_with(text);
    };
  };
  // Q twice and R twice: the second of each has nothing to do.
  t.hostSendsThen("one ", showing("one"), keysOf("\x1dq\x1dq"));
  t.hostSendsThen("two ", showing("two"), keysOf("\x1dr\x1dr\x1dq\x1d" "cconnect\r"));
  // A new session logs again.
  t.hostSendsThen("three", showing("three"), {});
  t.run();
  EXPECT_EQ(t.s.pc.video.bells(), 2u);
  EXPECT_EQ(testing::readFile(t.s.dir.path() / "SESSION.LOG"), "one three\x1a");
}

// What the log's record buffer holds reaches the file within about a
// second, while the session goes on; the end still leaves the exact size
// and one Ctrl-Z.
TEST(Connect, ShortLinesReachTheLogFileWhileTheSessionGoesOn) {
  const std::string lines = "one\r\ntwo\r\n";
  testing::ProgramWithPeer program("log session.log\rconnect\r", [&](Session& s) {
    // The host talks once the terminal first looks at the keyboard (the
    // port is open then), and no key is ever typed.
    s.frontend.setEndsInput(false);
    auto sent = std::make_shared<bool>(false);
    const int host = s.hostEnd[0].get();
    s.frontend.typeKeysWhen([sent, host, lines] {
      if (!*sent) *sent = send(host, lines.data(), lines.size(), 0) == static_cast<ssize_t>(lines.size());
      return false;
    }, {});
  });
  const auto log = program.session.dir.path() / "SESSION.LOG";
  std::string seen;
  for (int i = 0; i < 100 && seen != lines; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = testing::readFile(log);
  }
  EXPECT_EQ(seen, lines) << "within 5 s";
  program.end();
  EXPECT_EQ(testing::readFile(log), lines + "\x1a");
}

TEST(Connect, ALogThatFailsIsToldOnLine25AndStops) {
  Connected t;
  std::string error;
  ASSERT_TRUE(t.s.program.sessionLog.open(t.s.pc.disk, 0, *Disk::toFcbName("SESSION.LOG"), error))
      << error;
  testing::FileSizeLimit limit(SessionLog::kRecord);  // the second record does not fit
  std::string line25;
  t.hostSendsThen(std::string(300, 'a'), [&](const Session& s) {
    line25 = s.row(24);
    return line25.starts_with("?");
  }, keysOf("\x1dr"));  // nothing to resume: the bell
  t.run();
  EXPECT_EQ(line25, "?Unable to write log file SESSION.LOG: File too large, logging stopped");
  EXPECT_EQ(t.s.program.flags.logActive, 0);
  EXPECT_FALSE(t.s.program.termParams.has(TermParams::kLoggingActive));
  EXPECT_EQ(t.s.pc.video.bells(), 1u);
  EXPECT_EQ(testing::readFile(t.s.dir.path() / "SESSION.LOG"), std::string(128, 'a'));
}

// ---- VT102 mode ------------------------------------------------------------

constexpr const char* kVt102Connect = "set terminal vt102\rconnect\r";

std::string attributesOf(const Session& s, int row, int from, int to) {
  std::string attributes;
  for (int col = from; col < to; ++col) attributes.push_back(static_cast<char>(s.pc.video.row(row)[col].attr));
  return attributes;
}

TEST(ConnectVt102, TheHostsAnsiIsDrawn) {
  struct Case {
    const char* name;
    std::string output;
    int row;
    std::string text;        // the row, trailing blanks left out
    int from, to;            // cells whose attribute is `attribute`
    std::uint8_t attribute;
  };
  const std::vector<Case> cases = {
      {"colour", "\x1b[2J\x1b[H\x1b[0;32m  OK  \x1b[0m Started", 0, "  OK   Started", 0, 6, 0x02},
      {"colour ends with SGR 0", "\x1b[2J\x1b[H\x1b[0;32m  OK  \x1b[0m Started", 0, "  OK   Started", 6, 14,
       kAttrNormal},
      {"cursor addressing", "\x1b[2J\x1b[10;10Hhere", 9, "         here", 9, 13, kAttrNormal},
      {"bright on blue", "\x1b[2J\x1b[3;1H\x1b[97;44mhi\x1b[K", 2, "hi", 0, 2, 0x1F},
      {"erased in the background's colour", "\x1b[2J\x1b[3;1H\x1b[97;44mhi\x1b[K", 2, "hi", 2, 80, 0x17},
      {"an unknown sequence disappears whole", "\x1b[2J\x1b[H\x1b]0;title\x07" "a\x1b[?1049;5;7zb", 0, "ab", 0, 2,
       kAttrNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connected t(kVt102Connect);
    std::string row, attributes;
    t.hostSendsThen(c.output, [&](const Session& s) {
      row = s.row(c.row);
      attributes = attributesOf(s, c.row, c.from, c.to);
      return row == c.text;
    }, {});
    t.run();
    EXPECT_EQ(row, c.text);
    EXPECT_EQ(attributes, std::string(c.to - c.from, static_cast<char>(c.attribute)));
  }
}

// UTF-8 needs the eighth bit, which is the host's only without parity; with
// parity the line is 7 bits, as the Heath-19's is.
TEST(ConnectVt102, Utf8IsDecodedOnlyWithoutParity) {
  struct Case {
    const char* settings;
    std::string shown;
  };
  const std::vector<Case> cases = {
      // é, the box's vertical line, one replacement glyph for a stray byte.
      {"set parity none\r", "caf\x82 \xb3 x\xfey"},
      // Bit 7 dropped: letters, and controls a VT102 ignores.
      {"set parity even\r", "cafC) b xy"},
      {"set terminal heath-19\rset parity none\r", "cafC) b xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Connected t(std::string("set terminal vt102\r") + c.settings + "connect\r");
    std::string row;
    t.hostSendsThen("caf\xc3\xa9 \xe2\x94\x82 x\x82y", [&](const Session& s) {
      row = s.row(s.pc.video.cursorRow());
      return row.ends_with("y");
    }, {});
    t.run();
    EXPECT_EQ(row, c.shown);
  }
}

TEST(ConnectVt102, KeysSendWhatAVt102Sends) {
  struct Case {
    const char* name;
    std::string hostFirst;  // the modes the host sets before the keys
    std::vector<std::pair<std::uint16_t, std::string>> definitions;
    std::vector<KeyEvent> keys;
    std::string heard;
  };
  const KeyEvent keypad5{scan::kKeypad5, '5', 0};
  const std::vector<Case> cases = {
      {"arrows", "", {},
       {named(TermKey::Up), named(TermKey::Down), named(TermKey::Right), named(TermKey::Left)},
       "\x1b[A\x1b[B\x1b[C\x1b[D"},
      {"arrows after DECCKM", "\x1b[?1h", {}, {named(TermKey::Up), named(TermKey::Left)}, "\x1bOA\x1bOD"},
      {"DECCKM reset again", "\x1b[?1h\x1b[?1l", {}, {named(TermKey::Up)}, "\x1b[A"},
      {"a definition wins over the arrow", "", {{72, "up!"}}, {named(TermKey::Up)}, "up!"},
      {"F1-F4 are PF1-PF4", "", {},
       {named(TermKey::F1), named(TermKey::F2), named(TermKey::F3), named(TermKey::F4)},
       "\x1bOP\x1bOQ\x1bOR\x1bOS"},
      {"F5 is no VT102 key", "", {}, {named(TermKey::F5)}, std::string(1, '\0')},
      {"Backspace sends DEL", "", {}, {KeyEvent{scan::kBackspace, 0x08, 0}}, "\x7f"},
      {"the keypad's digit", "", {}, {keypad5}, "5"},
      {"the keypad after DECKPAM", "\x1b=", {}, {keypad5}, "\x1bOu"},
      {"the viewing keys stay local", "", {}, {named(TermKey::PgDn), named(TermKey::End)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connected t(kVt102Connect);
    for (const auto& [code, text] : c.definitions)
      ASSERT_EQ(t.s.program.keyDefinitions.defineKey(code, text), KeyDefinitions::Result::Stored);
    t.hostSendsThen(c.hostFirst + "ready", [](const Session& s) {
      return s.row(s.program.terminal.vt102.state.cursorRow).ends_with("ready");
    }, c.keys);
    EXPECT_EQ(t.run(), c.heard);
  }
}

// What the emulator answers goes to the line only: under local echo it is
// neither drawn nor logged as typed keys are.
TEST(ConnectVt102, ReportsReachTheLineAndAreNotEchoed) {
  Connected t("set local-echo on\rset terminal vt102\rconnect\r");
  std::string error;
  ASSERT_TRUE(t.s.program.sessionLog.open(t.s.pc.disk, 0, *Disk::toFcbName("SESSION.LOG"), error))
      << error;
  const std::string hostSends = "\x1b[2J\x1b[3;5H\x1b[c\x1b[6n" "done";
  std::string screen;
  t.hostSendsThen(hostSends, [&](const Session& s) {
    screen = s.screen();
    return s.row(2).ends_with("done");
  }, keysOf("k"));
  std::string row2;
  t.then([&](const Session& s) { row2 = s.row(2); }, std::vector<KeyEvent>{});
  EXPECT_EQ(t.run(), "\x1b[?6c\x1b[3;5Rk");
  EXPECT_EQ(screen.find("6c"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("5R"), std::string::npos) << screen;
  EXPECT_EQ(row2, "    donek");
  EXPECT_EQ(testing::readFile(t.s.dir.path() / "SESSION.LOG"), hostSends + "k\x1a");
}

// Each emulator keeps its screen from one session to the next; the other
// type begins afresh where the console's cursor is, and so does the first
// again after it.
TEST(ConnectVt102, SavedScreenIsTheSameTypes) {
  Connected t(kVt102Connect);
  struct Seen {
    std::string row0;
    int row, col;
  };
  std::vector<Seen> seen;
  const auto lookVt102 = [&](const Session& s) {
    const Vt102State& state = s.program.terminal.vt102.state;
    seen.push_back({s.row(0), state.cursorRow, state.cursorCol});
  };
  const auto lookHeath19 = [&](const Session& s) {
    const EmulatorState& state = s.program.terminal.emulator.state;
    seen.push_back({s.row(0), state.cursorRow, state.cursorCol});
  };
  t.hostSendsThen("\x1b[2J\x1b[Hscreen one", [](const Session& s) { return s.row(0) == "screen one"; },
                  keysOf("\x1d" "cconnect\r"));
  t.then(lookVt102, "\x1d" "cset terminal heath-19\rconnect\r");
  t.then(lookHeath19, "\x1d" "cset terminal vt102\rconnect\r");
  t.then(lookVt102, std::vector<KeyEvent>{});
  t.run();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].row0, "screen one");
  EXPECT_EQ(seen[0].row, 0);
  EXPECT_EQ(seen[0].col, 10);
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_GT(seen[i].row, 0);
    EXPECT_EQ(seen[i].col, 0);
  }
}

// The host's print job (printer controller mode) reaches the printer when
// the host ends it, not only when the session does.
TEST(ConnectVt102, PrinterControllerJobEndsWithTheHosts) {
  ProgramOptions options;
  testing::ScratchDir printerDir;
  const auto printout = printerDir.path() / "printout";
  options.printer = "|cat >> " + printout.string();
  Connected t(kVt102Connect, options);
  std::string printedMeanwhile;
  t.hostSendsThen("\x1b[5ipaper\x1b[4ishown", [&](const Session& s) {
    if (!s.row(s.program.terminal.vt102.state.cursorRow).ends_with("shown")) return false;
    for (int i = 0; i < 200 && printedMeanwhile != "paper"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      printedMeanwhile = testing::readFile(printout);
    }
    return true;
  }, {});
  t.run();
  EXPECT_EQ(printedMeanwhile, "paper");
  EXPECT_EQ(testing::readFile(printout), "paper");
}

}  // namespace
}  // namespace varlin
