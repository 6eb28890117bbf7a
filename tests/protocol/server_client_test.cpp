// One program in server mode, another giving it orders, over a socket pair:
// GET, sending to the server, FINISH, LOGOUT, BYE and REMOTE; the client and
// the server each at the defaults or at the basic values.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_contents.h"
#include "support/linked_pair.h"
#include "support/relayed_pair.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;
using testing::Direction;
using testing::kPairings;
using testing::Pairing;
using testing::LinkedPair;
using testing::randomBytes;
using testing::readFile;
using testing::RelayedPair;
using testing::Session;

constexpr const char* kTimers = "set timer on\rset send timeout 1\r";

class ServerClient : public ::testing::TestWithParam<Pairing> {
 protected:
  // The server side: SERVER after the settings; nothing typed after it, as
  // keys typed ahead would reach the server's waits. A client's first packet
  // can come before the server listens; the server's idle NAKs come at
  // another pace than the client's retries, so that the two do not cross.
  std::string serverTyped(const std::string& settings = "") {
    return "set timer on\rset send timeout 3\r" + std::string(GetParam().second) + settings + "server\r";
  }

  // The client side: its commands from a command file, so that the keys of
  // one command are not read during the transfer of the one before.
  std::string clientTyped(Session& client, const std::string& commands) {
    const auto file = client.dir.write("CLIENT.TAK", std::string(kTimers) + std::string(GetParam().first) + commands);
    return "take " + file.string() + "\r";
  }
  // The same typed at the keyboard.
  std::string clientKeys(const std::string& commands) {
    return std::string(kTimers) + std::string(GetParam().first) + commands;
  }
};

INSTANTIATE_TEST_SUITE_P(Pairings, ServerClient, ::testing::ValuesIn(kPairings), testing::PairingName());

// The server left server mode and gave its prompt again.
void expectServerReturned(Session& server) {
  const std::string& console = server.console();
  const auto entered = console.find("Entering server mode\r\n");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(console.find("\r\nVarlin-MS>", entered), std::string::npos);
}

TEST_P(ServerClient, GetFetchesWhatTheSpecificationMatches) {
  struct Case {
    const char* request;
    std::vector<std::pair<std::string, std::string>> onServer;
    std::vector<std::string> fetched;
    const char* result;
    const char* lastError;
  };
  const std::string big = randomBytes(5000, 7);
  const Case cases[] = {
      {"data.bin", {{"DATA.BIN", big}, {"OTHER.BIN", "x"}}, {"DATA.BIN"}, "Completed", "None"},
      {"*.txt", {{"A.TXT", "first"}, {"B.TXT", "second"}, {"C.TXT", ""}, {"SKIP.DAT", "no"}}, {"A.TXT", "B.TXT", "C.TXT"},
       "Completed", "None"},
      {"a#b.txt", {{"A#B.TXT", "hash"}}, {"A#B.TXT"}, "Completed", "None"},
      {"missing.txt", {{"A.TXT", "first"}}, {}, "Failed", "Varlin-MS: File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Session* clientSession = nullptr;
    LinkedPair pair("", serverTyped());
    clientSession = &pair.a;
    pair.a.frontend.type(clientTyped(pair.a, std::string("get ") + c.request + "\rfinish\r"));
    for (const auto& [name, contents] : c.onServer) pair.b.dir.write(name, contents);
    pair.run();
    EXPECT_EQ(clientSession->row(6), std::string("           Receiving: ") + c.result);
    EXPECT_EQ(clientSession->row(10), std::string("          Last error: ") + c.lastError);
    std::size_t arrived = 0;
    for (const auto& entry : fs::directory_iterator(pair.a.dir.path()))
      if (entry.is_regular_file() && entry.path().filename() != "CLIENT.TAK") ++arrived;
    EXPECT_EQ(arrived, c.fetched.size());
    for (const std::string& name : c.fetched) {
      const auto it = std::find_if(c.onServer.begin(), c.onServer.end(), [&](auto& f) { return f.first == name; });
      EXPECT_TRUE(readFile(pair.a.dir.path() / name) == it->second) << name;
    }
    if (std::string(c.request) == "*.txt") {
      // One batch: S, then F D Z twice and F Z for the empty file (the B
      // is answered, not counted).
      EXPECT_EQ(pair.a.program.packet.packetCount, 9u);
    }
    expectServerReturned(pair.b);
  }
}

TEST_P(ServerClient, GetAloneAsksForBothNames) {
  // An empty answer brings the first prompt back.
  LinkedPair pair("", serverTyped());
  pair.a.frontend.type(clientKeys("get\r\rfoo.txt\rb:local.dat\r"));
  pair.b.dir.write("FOO.TXT", "fetched under another name");
  pair.run();
  const std::string& console = pair.a.console();
  const auto first = console.find("\r\n Remote Source File: ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(console.find("\r\n Remote Source File: foo.txt", first + 1), std::string::npos);
  EXPECT_NE(console.find("\r\n Local Destination File: b:local.dat"), std::string::npos);
  EXPECT_EQ(readFile(pair.a.dir.path() / "B" / "LOCAL.DAT"), "fetched under another name");
  EXPECT_FALSE(fs::exists(pair.a.dir.path() / "FOO.TXT"));
  EXPECT_EQ(pair.a.row(3), "           File name: B:FOO.TXT AS LOCAL.DAT");
  EXPECT_EQ(pair.a.row(6), "           Receiving: Completed");
}

TEST_P(ServerClient, FinishLogoutAndByeEndServerMode) {
  struct Case {
    const char* command;
    const char* serverSettings;
    std::uint8_t remoteAfter;
    std::uint8_t clientEnds;
  };
  const Case cases[] = {
      {"finish", "", 0, 0},
      {"logout", "set remote on\r", 1, 0},
      {"bye", "", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A file goes to the server first; HELP after the command shows whether
    // the client went on.
    LinkedPair pair("", serverTyped(c.serverSettings));
    pair.a.frontend.type(clientTyped(pair.a, std::string("send up.bin\r") + c.command + "\rhelp\r"));
    const std::string contents = randomBytes(3000, 3);
    pair.a.dir.write("up.bin", contents);
    pair.run();
    EXPECT_EQ(readFile(pair.b.dir.path() / "UP.BIN"), contents);
    EXPECT_NE(pair.a.console().find("Completed"), std::string::npos);
    expectServerReturned(pair.b);
    EXPECT_EQ(pair.b.program.flags.remoteMode, c.remoteAfter);
    EXPECT_EQ(pair.a.program.exitRequested, c.clientEnds) << pair.a.console();
    const bool helpShown = pair.a.console().find("CONNECT") != std::string::npos;
    EXPECT_EQ(helpShown, !c.clientEnds) << pair.a.console();
  }
}

TEST_P(ServerClient, RemoteCommandsThisServerRefusesShowItsErrorText) {
  LinkedPair pair("", serverTyped());
  pair.a.frontend.type(clientTyped(pair.a, "remote delete x.txt\rremote host ls\rfinish\r"));
  pair.run();
  const std::string& console = pair.a.console();
  const auto generic = console.find("\r\nVarlin-MS: Not allowed\r\n");
  ASSERT_NE(generic, std::string::npos) << console;
  EXPECT_NE(console.find("\r\nVarlin-MS: Unknown server command\r\n", generic), std::string::npos);
  expectServerReturned(pair.b);
}

TEST_P(ServerClient, CwdWithAPasswordIsRefusedAndThePasswordNeverShows) {
  LinkedPair pair("", serverTyped());
  pair.a.frontend.type(clientKeys("remote cwd tmp\rsesame\r"));
  pair.b.frontend.typeWhen([&] { return false; }, "");
  pair.run();
  const std::string& console = pair.a.console();
  // This server has no password set: one sent is refused.
  EXPECT_NE(console.find("\n\r Password: \r\r\nVarlin-MS: Not allowed"), std::string::npos) << console;
  EXPECT_EQ(console.find("sesame"), std::string::npos);
  EXPECT_EQ(pair.a.screen().find("sesame"), std::string::npos);
}

TEST_P(ServerClient, BlockCheckThreeOnBothSidesHoldsThroughTheServer) {
  const std::string settings = "set block-check-type 3\r";
  RelayedPair pair("", serverTyped(settings), [](Direction, const std::string&) { return true; });
  pair.a.frontend.type(clientTyped(pair.a, settings + "send up.bin\rget down.bin\rfinish\r"));
  const std::string up = randomBytes(2000, 5), down = randomBytes(2000, 6);
  pair.a.dir.write("up.bin", up);
  pair.b.dir.write("DOWN.BIN", down);
  pair.run();
  EXPECT_EQ(readFile(pair.b.dir.path() / "UP.BIN"), up);
  EXPECT_EQ(readFile(pair.a.dir.path() / "DOWN.BIN"), down);
  // Each Send-Init offers type 3 and is answered with the one-character
  // check; every empty ACK after them carries the CRC (LEN "%", not "#").
  int sendInits = 0, crcAcks = 0, shortAcks = 0;
  bool afterSendInit = false;
  for (const auto& [direction, line] : pair.lines()) {
    const auto mark = line.find('\x01');
    if (mark == std::string::npos || mark + 3 >= line.size()) continue;
    const char len = line[mark + 1], type = line[mark + 3];
    if (type == 'S') {
      ++sendInits;
      EXPECT_EQ(line[mark + 4 + 7], '3') << "CHKT of a Send-Init";
      afterSendInit = true;
      continue;
    }
    if (type != 'Y') continue;
    if (afterSendInit) {
      // The extension's four fields only when both sides offer it.
      const bool extended = GetParam().first.empty() && GetParam().second.empty();
      EXPECT_EQ(len, ' ' + 2 + (extended ? 13 : 9) + 1) << "the answer to a Send-Init";
      afterSendInit = false;
      continue;
    }
    if (len == '%') ++crcAcks;
    if (len == '#') ++shortAcks;
  }
  EXPECT_GE(sendInits, 2);  // more when one crossed the server's idle NAK
  EXPECT_GT(crcAcks, 8);
  // The FINISH ACK is the one empty ACK with the one-character check.
  EXPECT_EQ(shortAcks, 1);
  expectServerReturned(pair.b);
}

}  // namespace
}  // namespace varlin
