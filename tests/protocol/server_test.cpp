// SERVER against a client played packet by packet by the test: every
// request type, the answers to what it refuses, the files it receives, and
// what a client can and cannot reach.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "protocol/server_loop.h"
#include "support/file_contents.h"
#include "support/program_with_peer.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;
using testing::kBasicInitParams;
using testing::kCheck3InitParams;
using testing::kDefaultInitParams;
using testing::PeerPacket;
using testing::ProgramWithPeer;
using testing::readFile;
using testing::Session;

// A program that runs `settings` and SERVER, the test at the other end of
// its line. The server NAKs every second while it waits, which tells the
// test it is listening.
class ServedProgram : public ProgramWithPeer {
 public:
  // `keysWhileServing` are typed once server mode has begun.
  explicit ServedProgram(std::string settings = "", std::string keysWhileServing = "")
      : ProgramWithPeer("set timer on\rset send timeout 1\r" + settings + "server\r", "Entering server mode",
                        keysWhileServing) {}

  // Until the server's first idle NAK.
  void waitUntilServing() {
    const auto nak = peer.read();
    ASSERT_TRUE(nak && nak->type == 'N' && nak->seq == 0) << "the server never waited";
  }
  std::optional<PeerPacket> answer(std::uint8_t checkType = 1) { return nextNotNak(checkType); }
  void finishAndEnd() {
    peer.send('G', 0, "F");
    const auto ack = answer();
    EXPECT_TRUE(ack && ack->type == 'Y' && ack->data.empty()) << "FINISH not acknowledged";
    end();
  }
  Session& session() { return ProgramWithPeer::session; }
};

TEST(Server, AnswersEveryKindOfRequestAndStaysUntilFinish) {
  struct Request {
    const char* what;
    char type;
    const char* data;
    char answerType;
    std::string answerData;
  };
  const Request requests[] = {
      {"an Error packet", 'E', "client trouble", 0, ""},
      {"another Error packet", 'E', "more trouble", 0, ""},
      {"an unknown type", 'Q', "", 'E', kUnknownServerCommand},
      {"a host command", 'C', "ls", 'E', kUnknownServerCommand},
      {"a generic command this server does not know", 'G', "Q", 'E', kUnknownGenericCommand},
      {"a generic command without a letter", 'G', "", 'E', kUnknownGenericCommand},
      {"REMOTE CWD to a directory", 'G', "C#TMP", 'E', kIllegalFileName},
      {"a B with no batch before it", 'B', "", 'E', kUnknownServerCommand},
      {"a missing file", 'R', "nothing.txt", 'E', "Varlin-MS: File not found"},
      {"a drive the program has not", 'R', "q:foo.txt", 'E', kIllegalFileName},
      // A client at the basic values gets the nine fields back; one at the
      // defaults, the extension's as well.
      {"a parameter exchange", 'I', "~- @-#Y1~", 'Y', std::string(kBasicInitParams)},
      {"a parameter exchange at the defaults", 'I', "~- @-#Y3~&?~~", 'Y', std::string(kDefaultInitParams)},
  };
  ServedProgram server("set remote on\r");
  server.waitUntilServing();
  for (const Request& r : requests) {
    SCOPED_TRACE(r.what);
    server.peer.send(r.type, 0, r.data);
    if (r.answerType == 0) continue;  // nothing comes but the idle NAKs
    const auto answer = server.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, r.answerType);
    EXPECT_EQ(answer->data, r.answerData);
  }
  // FINISH is answered under its own SEQ; the prompt comes back with SET
  // REMOTE as it was before SERVER.
  server.peer.send('G', 7, "F");
  const auto ack = server.answer();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->type, 'Y');
  EXPECT_EQ(ack->seq, 7);
  server.end();
  Session& s = server.session();
  EXPECT_EQ(s.program.flags.remoteMode, 1);
  const std::string& console = s.console();
  const auto entered = console.find("Entering server mode\r\n");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(console.find("\r\nVarlin-MS>", entered), std::string::npos);
}

TEST(Server, ReceivesABatchAndAcknowledgesARepeatedBreak) {
  struct Case {
    const char* what;
    std::string settings;
    std::string initParams;
    std::uint8_t checkType;
    std::size_t answerFields;
  };
  const Case cases[] = {
      // Five fields only: the rest take their defaults (check type 1).
      {"five-field Send-Init", "", "~- @-", 1, 9},
      {"check type 3 on both sides", "set block-check-type 3\r", std::string(kCheck3InitParams), 3, 9},
      // The window and long packets settled as well: the server takes the
      // batch through its window.
      {"both at the defaults", "", std::string(kDefaultInitParams), 3, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServedProgram server(c.settings);
    server.waitUntilServing();
    // A Send-Init with SEQ 3: the file header that follows is 4.
    server.peer.send('S', 3, c.initParams);
    const auto ack = server.answer();
    ASSERT_TRUE(ack);
    ASSERT_EQ(ack->type, 'Y');
    EXPECT_EQ(ack->seq, 3);
    EXPECT_EQ(ack->data.size(), c.answerFields);
    EXPECT_EQ(ack->data[7], '0' + c.checkType);
    const std::pair<char, std::string> batch[] = {{'F', "GOT.TXT"}, {'D', "hello##"}, {'Z', ""}, {'B', ""}};
    int seq = 4;
    for (const auto& [type, data] : batch) {
      server.peer.send(type, seq, data, c.checkType);
      const auto reply = server.answer(c.checkType);
      ASSERT_TRUE(reply) << type;
      EXPECT_EQ(reply->type, 'Y') << type;
      EXPECT_EQ(reply->seq, seq) << type;
      ++seq;
    }
    // The ACK of the B was lost: the B comes again, under the batch's check,
    // and is answered again, not refused.
    server.peer.send('B', 7, "", c.checkType);
    const auto again = server.answer(c.checkType);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->type, 'Y');
    EXPECT_EQ(again->seq, 7);
    server.finishAndEnd();
    EXPECT_EQ(readFile(server.session().dir.path() / "GOT.TXT"), "hello#");
    EXPECT_EQ(server.session().program.flags.remoteMode, 0);
  }
}

TEST(Server, ServesOnlyRegularFilesOfTheDrive) {
  ServedProgram server;
  Session& s = server.session();
  const fs::path drive = s.dir.path();
  s.dir.write("SECRET.TXT", "in drive A, asked for from B");
  s.dir.write("SUB/INNER.TXT", "in a directory below the drive");
  fs::create_symlink("/etc/passwd", drive / "LINK.TXT");
  fs::create_symlink(drive / "SECRET.TXT", drive / "B" / "LINKIN.TXT");
  ASSERT_EQ(mkfifo((drive / "FIFO.TXT").c_str(), 0600), 0);
  const bool haveDevice = mknod((drive / "DEV.TXT").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Refusal {
    std::string request;
    std::string error;
  };
  std::vector<Refusal> refusals = {
      {"b:../secret.txt", kIllegalFileName},
      {"../secret.txt", kIllegalFileName},
      {(drive / "SECRET.TXT").string(), kIllegalFileName},
      {"sub/inner.txt", kIllegalFileName},
      {"link.txt", "Varlin-MS: File not found"},
      {"b:linkin.txt", "Varlin-MS: File not found"},
      {"fifo.txt", "Varlin-MS: File not found"},
  };
  if (haveDevice) refusals.push_back({"dev.txt", "Varlin-MS: File not found"});
  server.waitUntilServing();
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.request);
    server.peer.send('R', 0, r.request);
    const auto answer = server.answer();
    ASSERT_TRUE(answer);
    // The refusal and nothing else: no Send-Init goes out.
    EXPECT_EQ(answer->type, 'E');
    EXPECT_EQ(answer->data, r.error);
  }
  // A wildcard over drive B finds nothing there it may send.
  server.peer.send('R', 0, "b:*.txt");
  const auto all = server.answer();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->type, 'E');
  EXPECT_EQ(all->data, "Varlin-MS: File not found");
  server.finishAndEnd();
}

TEST(Server, CtrlCWhileWaitingLeavesServerMode) {
  ServedProgram server("", "\x03status\r");
  // Server mode ends, with the line still there, and the command typed
  // after Ctrl-C runs.
  EXPECT_TRUE(server.endsByItself(std::chrono::seconds(10)));
  const std::string& console = server.session().console();
  const auto entered = console.find("Entering server mode");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(console.find("Varlin-MS>status", entered), std::string::npos);
  EXPECT_EQ(server.session().program.flags.remoteMode, 0);
}

}  // namespace
}  // namespace varlin
