// The terminal loop on the services it is given and nothing else: no program
// around it, the test holding the host's end of the line.

#include "terminal/terminal_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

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

// A host that asks who we are thousands of times and reads nothing: the
// replies have nowhere to go, yet the escape character and the signals
// still end the session at once, and what waits for the line stays within
// its bound while the rest is dropped.
struct FloodEnding {
  const char* name;
  int signal;  // 0: the escape character is typed
  int status;  // the process's exit status
};

class TerminalFlood : public testing::TestWithParam<FloodEnding> {};

// Runs in a child of its own: a signal ends the whole process.
[[noreturn]] void runFlood(const FloodEnding& ending) {
  alarm(10);  // a loop that freezes is killed rather than waited for
  constexpr int kQueries = 7000;
  ScriptedFrontend frontend;
  Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), true);
  auto [ours, host] = SocketLine::makePair();
  const int small = 4096;
  setsockopt(ours.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::array<PortConfig, 2> configs{};
  SerialPort port(configs, {"com1", "com2"}, [](std::string_view) {},
                  [line = std::make_shared<UniqueFd>(std::move(ours))](
                      const std::string&, std::string&) -> std::unique_ptr<SerialLine> {
                    return std::make_unique<SocketLine>(std::move(*line), 9600);
                  });
  Printer printer("/dev/null");
  SessionLog sessionLog;
  KeyDefinitions keyDefinitions;
  TerminalLoop terminal({pc, port, printer, sessionLog, keyDefinitions, [] {}});
  TermParams params;
  params.set(TermParams::kHeathMode, true);

  std::atomic<bool> flooded{false};
  std::thread flooder([&, hostFd = host.get()] {
    std::string queries;
    for (int i = 0; i < kQueries; ++i) queries += "\033Z";
    for (std::size_t done = 0; done < queries.size();) {
      const ssize_t n = send(hostFd, queries.data() + done, queries.size() - done, 0);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    flooded = true;
    if (send(hostFd, "x", 1, 0) != 1) _exit(3);  // wakes a loop that has drawn everything
  });
  // Once the flood has been taken in: the escape character, or the signal
  // and nothing after it.
  frontend.typeKeysWhen(
      [&] {
        // The "x" after the flood is drawn only once every query before
        // it was read off the line and answered (or its answer dropped).
        if (!flooded.load() || pc.video.rowText(0).find('x') == std::string::npos) return false;
        if (ending.signal != 0) raise(ending.signal);
        return ending.signal == 0;
      },
      {keyForByte(params.escapeChar)});
  if (!port.openPort()) _exit(4);
  const TerminalLoop::Exit exit = terminal.runTerminal(params);
  flooder.join();
  if (exit != TerminalLoop::Exit::EscapeChar) _exit(5);
  if (port.queuedCount() != 0 || port.queueDropCount() == 0) {
    fprintf(stderr, "queued %zu dropped %llu\n", port.queuedCount(), (unsigned long long)port.queueDropCount());
    _exit(6);
  }
  // The replies that reached the host come whole, after our stop
  // character when the ring filled.
  std::string heard(64, '\0');
  const ssize_t got = recv(host.get(), heard.data(), heard.size(), MSG_DONTWAIT);
  heard.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::erase_if(heard, [](char c) { return c == 0x11 || c == 0x13; });
  if (!heard.starts_with("\033/K\033/K")) _exit(7);
  _exit(0);
}

TEST_P(TerminalFlood, EndsPromptlyWhileTheLineTakesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runFlood(GetParam()), testing::ExitedWithCode(GetParam().status), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalFlood,
                         testing::Values(FloodEnding{"EscapeCharacter", 0, 0},
                                         FloodEnding{"Sigterm", SIGTERM, 128 + SIGTERM},
                                         FloodEnding{"Sighup", SIGHUP, 128 + SIGHUP}),
                         [](const testing::TestParamInfo<FloodEnding>& info) { return info.param.name; });

}  // namespace
}  // namespace varlin
