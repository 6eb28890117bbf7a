// SEND in one program, RECEIVE in another, over a socket pair, each at the
// defaults or at the basic values; every file that arrives is compared byte
// for byte.

#include <gtest/gtest.h>


#include "support/file_contents.h"
#include "support/linked_pair.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

using testing::LinkedPair;
using testing::randomBytes;
using testing::readFile;

// Both sides retry on their own, so a packet lost while the other side is
// still starting costs a second, not the test.
constexpr const char* kTimers = "set timer on\rset send timeout 1\r";

class SendReceive : public ::testing::TestWithParam<testing::Pairing> {
 protected:
  // The sender's and the receiver's lines: the timers, the pairing's
  // settings, then `lines`.
  std::string sender(const std::string& lines) const { return kTimers + std::string(GetParam().first) + lines; }
  std::string receiver(const std::string& lines) const { return kTimers + std::string(GetParam().second) + lines; }
};

INSTANTIATE_TEST_SUITE_P(Pairings, SendReceive, ::testing::ValuesIn(testing::kPairings), testing::PairingName());


std::string allByteValues(std::size_t copies) {
  std::string data;
  for (std::size_t i = 0; i < copies; ++i)
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<char>(b));
  return data;
}


struct TransferCase {
  const char* name;
  std::string contents;
  std::string senderSettings;    // lines before SEND
  std::string receiverSettings;  // lines before RECEIVE
};

TEST_P(SendReceive, FilesArriveWhole) {
  const std::string text = "The quick brown fox jumps over the lazy dog.\r\n";
  std::string repetitive(5000, 'a');
  repetitive += std::string(300, '\0') + std::string(2, 'b') + std::string(94, 'c');
  const TransferCase cases[] = {
      {"one line", text, "", ""},
      {"empty", "", "", ""},
      {"129 bytes", std::string(129, 'x'), "", ""},
      {"binary, 8-bit prefixing", allByteValues(4), "set parity even\r", "set parity even\r"},
      {"binary, no 8-bit prefixing", allByteValues(4), "", ""},
      {"repetitive", repetitive, "", ""},
      {"random", randomBytes(20000, 1), "", ""},
      {"check type 2", randomBytes(3000, 2), "set block-check-type 2\r", "set block-check-type 2\r"},
      {"check type 3", randomBytes(3000, 3), "set block-check-type 3\r", "set block-check-type 3\r"},
      {"packet length 20", randomBytes(2000, 4), "set receive packet-length 20\r",
       "set receive packet-length 20\r"},
      {"packet length 94", randomBytes(8000, 5), "set receive packet-length 94\r",
       "set receive packet-length 94\r"},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinkedPair pair(sender(c.senderSettings + "send data.bin\r"), receiver(c.receiverSettings + "receive\r"));
    pair.a.dir.write("data.bin", c.contents);
    pair.run();
    EXPECT_EQ(pair.a.row(6), "             Sending: Completed");
    EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
    const auto received = pair.b.dir.path() / "DATA.BIN";
    ASSERT_TRUE(std::filesystem::exists(received));
    EXPECT_TRUE(readFile(received) == c.contents) << "sizes " << readFile(received).size() << " vs "
                                                  << c.contents.size();
  }
}

TEST_P(SendReceive, WildcardBatchInOneExchange) {
  LinkedPair pair(sender("send *.txt\r"), receiver("receive\r"));
  pair.a.dir.write("a.txt", "first");
  pair.a.dir.write("b.txt", std::string(1000, 'b'));
  pair.a.dir.write("c.txt", "");
  pair.a.dir.write("skip.dat", "not sent");
  pair.run();
  EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
  EXPECT_EQ(readFile(pair.b.dir.path() / "A.TXT"), "first");
  EXPECT_EQ(readFile(pair.b.dir.path() / "B.TXT"), std::string(1000, 'b'));
  EXPECT_TRUE(std::filesystem::exists(pair.b.dir.path() / "C.TXT"));
  EXPECT_FALSE(std::filesystem::exists(pair.b.dir.path() / "SKIP.DAT"));
  // One batch: S, then F D Z, F D Z and F Z (the empty file), then one B.
  EXPECT_EQ(pair.a.program.packet.packetCount, 10u);
  EXPECT_EQ(pair.a.row(6), "             Sending: Completed");
}

TEST_P(SendReceive, NamesOnBothSides) {
  // The name for the other side goes out in upper case; RECEIVE's local
  // name wins over it.
  {
    LinkedPair pair(sender("send data.bin other.txt\r"), receiver("receive\r"));
    pair.a.dir.write("data.bin", "payload");
    pair.run();
    EXPECT_EQ(readFile(pair.b.dir.path() / "OTHER.TXT"), "payload");
    EXPECT_EQ(pair.a.row(3), "           File name: DATA.BIN  as  OTHER.TXT");
  }
  {
    LinkedPair pair(sender("send data.bin\r"), receiver("receive b:new.dat\r"));
    pair.a.dir.write("data.bin", "payload");
    pair.run();
    EXPECT_EQ(readFile(pair.b.dir.path() / "B" / "NEW.DAT"), "payload");
  }
  {
    // A name clash under SET WARNING ON: the new file is renamed.
    LinkedPair pair(sender("send data.bin\r"), receiver("receive\r"));
    pair.a.dir.write("data.bin", "new");
    pair.b.dir.write("DATA.BIN", "old");
    pair.run();
    EXPECT_EQ(readFile(pair.b.dir.path() / "DATA.BIN"), "old");
    bool renamed = false;
    for (const auto& entry : std::filesystem::directory_iterator(pair.b.dir.path()))
      if (entry.path().filename() != "DATA.BIN" && readFile(entry.path()) == "new") renamed = true;
    EXPECT_TRUE(renamed);
  }
}

TEST_P(SendReceive, NoSuchFile) {
  LinkedPair pair(sender("send nothing.txt\r"), "");
  pair.run();
  EXPECT_NE(pair.a.console().find("\r\n?Unable to find file\r\n?Not confirmed"), std::string::npos);
}

}  // namespace
}  // namespace varlin
