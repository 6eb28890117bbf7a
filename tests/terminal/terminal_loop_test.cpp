// The terminal loop on the services it is given and nothing else: no program
// around it, the test holding the host's end of the line.

#include "terminal/terminal_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/screen/key_table.h"
#include "platform/screen/scripted_frontend.h"
#include "platform/serial/socket_line.h"

namespace varlin {
namespace {

// The host's text is shown, a defined key sends its text, SIGINT from
// outside goes up as Ctrl-C and the session goes on to the escape character.
TEST(TerminalLoop, RunsOnItsServicesAlone) {
  ScriptedFrontend frontend;
  Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), true);
  auto [ours, host] = SocketLine::makePair();
  std::array<PortConfig, 2> configs{};
  std::string portMessages;
  SerialPort port(configs, {"com1", "com2"},
                  [&](std::string_view text) { portMessages.append(text); },
                  [line = std::make_shared<UniqueFd>(std::move(ours))](
                      const std::string&, std::string& error) -> std::unique_ptr<SerialLine> {
                    if (!*line) {
                      error = "the test line is gone";
                      return nullptr;
                    }
                    return std::make_unique<SocketLine>(std::move(*line), 1200);
                  });
  Printer printer("/dev/null");
  SessionLog sessionLog;
  KeyDefinitions keyDefinitions;
  const KeyEvent f1 = keyForTermKey(TermKey::F1, 0);
  ASSERT_EQ(keyDefinitions.defineKey(keyCodeOf(f1), "def"), KeyDefinitions::Result::Stored);
  int ctrlCs = 0;
  TerminalLoop terminal({pc, port, printer, sessionLog, keyDefinitions, [&] { ++ctrlCs; }});

  bool sent = false;
  frontend.typeKeysWhen(
      [&] {
        if (!sent) {
          sent = true;
          EXPECT_EQ(send(host.get(), "hello", 5, 0), 5);
        }
        if (pc.video.rowText(0) != "hello") return false;
        std::raise(SIGINT);
        return true;
      },
      {});
  TermParams params;
  params.set(TermParams::kHeathMode, true);
  params.set(TermParams::kKeyMapOn, true);
  // Asked again only once the loop has waited: had the signal not ended
  // that wait, the host's byte does, and the keys come all the same.
  bool asked = false;
  frontend.typeKeysWhen(
      [&] {
        if (ctrlCs > 0 || asked) return true;
        asked = true;
        EXPECT_EQ(send(host.get(), "!", 1, 0), 1);
        return false;
      },
      {f1, keyForByte('x'), keyForByte(params.escapeChar)});

  ASSERT_TRUE(port.openPort()) << portMessages;
  EXPECT_EQ(terminal.runTerminal(params), TerminalLoop::Exit::EscapeChar);
  port.closePort();

  EXPECT_EQ(ctrlCs, 1);
  EXPECT_TRUE(pc.video.rowText(0).starts_with("hello")) << pc.video.rowText(0);
  std::string heard(16, '\0');
  const ssize_t n = recv(host.get(), heard.data(), heard.size(), MSG_DONTWAIT);
  heard.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(heard, "defx");
}

}  // namespace
}  // namespace varlin
