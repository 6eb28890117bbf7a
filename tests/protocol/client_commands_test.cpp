// GET, REMOTE, FINISH, LOGOUT and BYE against a server played packet by
// packet by the test: the packets they send, the replies they show, and
// their retries.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/side_settings.h"
#include "support/program_with_peer.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;
using testing::kBasicInitParams;
using testing::kBasicSettings;
using testing::kCheck3InitParams;
using testing::kDefaultInitParams;
using testing::ProgramWithPeer;

constexpr const char* kTimers = "set timer on\rset send timeout 1\r";

struct Packet {
  char type;
  std::string data;  // encoded
};

// Sends `reply`; after each packet but the last reads the client's answer,
// which must be an ACK of that packet.
void sendStream(ProgramWithPeer& client, const std::vector<Packet>& reply) {
  int seq = 0;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    client.peer.send(reply[i].type, seq, reply[i].data);
    if (i + 1 == reply.size()) break;
    const auto ack = client.nextNotNak();
    ASSERT_TRUE(ack) << "no answer to " << reply[i].type;
    ASSERT_EQ(ack->type, 'Y') << "answer to " << reply[i].type << ": " << ack->data;
    EXPECT_EQ(ack->seq, seq);
    ++seq;
  }
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "B") names.push_back(entry.path().filename().string());
  return names;
}

TEST(ClientCommands, RemoteSendsItsCommandAndShowsTheReply) {
  struct Case {
    const char* typed;
    char initReply;  // the answer to the I packet
    char commandType;
    std::string commandData;
    std::vector<Packet> reply;
    std::string shown;
  };
  // The server played here knows only the nine fields.
  const std::string params(kBasicInitParams);
  const Case cases[] = {
      {"remote directory\r", 'Y', 'G', "D",
       {{'X', "LISTING"}, {'D', "file one#M#Jfile two"}, {'Z', ""}, {'B', ""}},
       "\r\nLISTING\r\nfile one\r\nfile two"},
      // A file stream: the name between line breaks, then the text; no file.
      {"remote type foo.txt\r", 'Y', 'G', "T'foo.txt",
       {{'S', params}, {'F', "FOO.TXT"}, {'D', "the text"}, {'Z', ""}, {'B', ""}},
       "\r\nFOO.TXT\r\nthe text"},
      {"remote help\r", 'Y', 'G', "H", {{'Y', "Help text here"}}, "\r\nHelp text here"},
      {"remote host dir\r", 'Y', 'C', "dir", {{'E', "no hosts here"}}, "\r\nno hosts here"},
      {"remote delete x.txt\r", 'Y', 'G', "E%x.txt", {{'Y', ""}}, ""},
      // A server that does not know I still gets the command.
      {"remote space\r", 'E', 'G', "U", {{'Y', "12345 bytes free"}}, "\r\n12345 bytes free"},
      // The password is a second argument; each '#' travels doubled.
      {"remote cwd tmp\rabc\r", 'Y', 'G', "C##tmp##abc", {{'Y', ""}}, ""},
      {"remote cwd\r", 'Y', 'G', "C", {{'Y', ""}}, ""},
  };
  // The client at the basic values, and at the defaults.
  struct Client {
    std::string_view settings;
    std::string_view offer;
  };
  for (const Client& ours : {Client{kBasicSettings, kBasicInitParams}, Client{"", kDefaultInitParams}})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SCOPED_TRACE(ours.offer);
    ProgramWithPeer client(std::string(kTimers) + std::string(ours.settings) + c.typed);
    const auto init = client.peer.read();
    ASSERT_TRUE(init);
    ASSERT_EQ(init->type, 'I');
    EXPECT_EQ(init->data, ours.offer);
    client.peer.send(c.initReply, 0, c.initReply == 'Y' ? params : std::string("Unknown packet type"));
    const auto command = client.peer.read();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->type, c.commandType);
    EXPECT_EQ(command->data, c.commandData);
    sendStream(client, c.reply);
    EXPECT_TRUE(client.endsByItself(std::chrono::seconds(10)));

    const std::string& console = client.session.console();
    const auto typedAt = console.find("Varlin-MS>remote");
    ASSERT_NE(typedAt, std::string::npos);
    const auto promptAgain = console.find("\r\nVarlin-MS>", typedAt + 1);
    std::string between = console.substr(typedAt, promptAgain - typedAt);
    between.erase(0, between.find('\r'));  // the echoed command line
    const std::string passwordPrompt = "\n\r Password: \r";
    if (const auto at = between.find(passwordPrompt); at != std::string::npos) between.erase(at, passwordPrompt.size());
    EXPECT_EQ(between, "\r" + c.shown);
    EXPECT_EQ(console.find("abc"), std::string::npos) << "the password was shown";
    EXPECT_EQ(client.session.screen().find("abc"), std::string::npos) << "the password was shown";
    EXPECT_TRUE(filesIn(client.session.dir.path()).empty());
  }
}

// The debug display shows every packet sent, but not the one that carries
// the password.
TEST(ClientCommands, DebugDisplayHidesThePassword) {
  ProgramWithPeer client(std::string(kTimers) + "set debug on\rremote cwd tmp\rabc\r");
  ASSERT_TRUE(client.peer.read());
  client.peer.send('Y', 0, kBasicInitParams);
  const auto command = client.peer.read();
  ASSERT_TRUE(command);
  EXPECT_EQ(command->data, "C##tmp##abc");
  client.peer.send('Y', 0, "");
  EXPECT_TRUE(client.endsByItself(std::chrono::seconds(10)));
  const std::string& console = client.session.console();
  EXPECT_NE(console.find("Spack:  "), std::string::npos);
  EXPECT_NE(console.find("***********"), std::string::npos) << "the command's data was not masked";
  EXPECT_EQ(console.find("abc"), std::string::npos) << "the password was shown";
}

TEST(ClientCommands, CwdWithoutADirectoryAsksForNoPassword) {
  ProgramWithPeer client(std::string(kTimers) + "remote cwd\r");
  ASSERT_TRUE(client.peer.read());
  client.peer.send('Y', 0, kBasicInitParams);
  ASSERT_TRUE(client.peer.read());
  client.peer.send('Y', 0, "");
  EXPECT_TRUE(client.endsByItself(std::chrono::seconds(10)));
  EXPECT_EQ(client.session.console().find("Password"), std::string::npos);
}

TEST(ClientCommands, GetSendsTheSameRequestAgainAfterANakOrADamagedReply) {
  ProgramWithPeer client(std::string(kTimers) + "get a#b.txt\r");
  const auto first = client.peer.read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, 'R');
  EXPECT_EQ(first->data, "a##b.txt");
  // An idle server's NAK, then a reply that fails its check.
  client.peer.send('N', 0, "");
  const auto second = client.peer.read();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->line, first->line);
  client.peer.sendRaw("\x01+ Evarlin-MS: garbled!\r");
  const auto third = client.peer.read();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->line, first->line);
  client.peer.send('E', 0, "Varlin-MS: File not found");
  EXPECT_TRUE(client.endsByItself(std::chrono::seconds(10)));
  EXPECT_EQ(client.session.row(6), "           Receiving: Failed");
  EXPECT_EQ(client.session.row(10), "          Last error: Varlin-MS: File not found");
}

TEST(ClientCommands, RetriedCommandPacketsKeepTheOneCharacterCheck) {
  // Under SET BLOCK-CHECK-TYPE 3 the server settles on type 3, but it reads
  // every command with type 1: a command sent again after an unusable
  // reply must still be readable so.
  // The CRC alone, and with the window and long packets as well (the defaults).
  struct Client {
    std::string_view settings;
    std::string_view offer;
  };
  for (const Client& ours : {Client{"set block-check-type 3\rset transfer window 1\rset transfer long-packets 0\r",
                                    kCheck3InitParams},
                             Client{"", kDefaultInitParams}})
  for (const char* typed : {"remote help\r", "finish\r"}) {
    SCOPED_TRACE(typed);
    SCOPED_TRACE(ours.offer);
    const bool remote = typed[0] == 'r';
    ProgramWithPeer client(std::string(kTimers) + std::string(ours.settings) + typed);
    if (remote) {
      const auto init = client.peer.read();
      ASSERT_TRUE(init);
      EXPECT_EQ(init->data, ours.offer);
      client.peer.send('Y', 0, ours.offer);
    }
    const auto command = client.peer.read(1);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->type, 'G');
    client.peer.send('N', 0, "");
    const auto again = client.peer.read(1);
    ASSERT_TRUE(again) << "the command sent again cannot be read with type 1";
    EXPECT_EQ(again->line, command->line);
    client.peer.send('Y', 0, "");
    EXPECT_TRUE(client.endsByItself(std::chrono::seconds(10)));
  }
}

TEST(ClientCommands, NoServerAnsweringGivesUpAfterItsAttempts) {
  struct Case {
    const char* typed;
    char type;
    const char* data;
    int attempts;
    const char* message;  // on the console, before the next prompt; or none
  };
  const Case cases[] = {
      {"finish\r", 'G', "F", 5, "\r\n?Unable to tell host that session is finished"},
      {"bye\r", 'G', "L", 5, "\r\n?Unable to tell host to logout"},
      {"get foo.txt\r", 'R', "foo.txt", 6, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ProgramWithPeer client(std::string(kTimers) + c.typed);
    int sent = 0;
    while (const auto packet = client.peer.read(1, std::chrono::seconds(3))) {
      EXPECT_EQ(packet->type, c.type);
      EXPECT_EQ(packet->data, c.data);
      ++sent;
    }
    EXPECT_EQ(sent, c.attempts);
    EXPECT_TRUE(client.endsByItself(std::chrono::seconds(5)));
    if (c.message) {
      EXPECT_NE(client.session.console().find(std::string(c.message) + "\r\nVarlin-MS>"), std::string::npos);
    } else {
      EXPECT_EQ(client.session.row(6), "           Receiving: Failed");
      EXPECT_EQ(client.session.row(10), "          Last error: ?Unable to receive initiate");
    }
    // A BYE no server acknowledged leaves the program running.
    EXPECT_EQ(client.session.program.exitRequested, 0);
  }
}

TEST(ClientCommands, AnErrorAnswerToByeIsShownAndTheProgramStays) {
  ProgramWithPeer client(std::string(kTimers) + "bye\r");
  ASSERT_TRUE(client.peer.read());
  client.peer.send('E', 0, "Not now");
  EXPECT_TRUE(client.endsByItself(std::chrono::seconds(10)));
  EXPECT_NE(client.session.console().find("Varlin-MS>bye\r\r\nNot now\r\nVarlin-MS>"), std::string::npos)
      << client.session.console();
  EXPECT_EQ(client.session.program.exitRequested, 0);
}

}  // namespace
}  // namespace varlin
