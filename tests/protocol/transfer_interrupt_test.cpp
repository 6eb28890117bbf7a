// Ctrl-X, Ctrl-Z, Ctrl-C and Ctrl-E typed during a batch, on either side,
// under SET INCOMPLETE DISCARD and KEEP; stop-and-wait and with a window,
// where packets are outstanding when the key comes.

#include <gtest/gtest.h>

#include "protocol/drive_files.h"
#include "support/file_contents.h"
#include "support/linked_pair.h"
#include "support/relayed_pair.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

using testing::LinkedPair;
using testing::randomLetters;
using testing::RelayedPair;
using testing::readFile;
using testing::Session;

constexpr const char* kTimers = "set timer on\rset send timeout 1\r";

// The sender's settings and the receiver's: each pairing of the basic
// values and the defaults, and the window alone (normal packets, the
// one-character check) on both sides.
struct Mode {
  std::string name;
  std::string sender;
  std::string receiver;
};
std::vector<Mode> modes() {
  std::vector<Mode> all;
  for (const testing::Pairing& p : testing::kPairings) all.push_back({p.name, std::string(p.first), std::string(p.second)});
  const std::string windowOnly = "set block-check-type 1\rset transfer long-packets 0\rset transfer window 31\r";
  all.push_back({"window", windowOnly, windowOnly});
  return all;
}
const std::vector<Mode> kModes = modes();

struct Batch {
  explicit Batch(std::size_t size = 6000)
      : a(randomLetters(size, 1)), b(randomLetters(size, 2)), c(randomLetters(size, 3)) {}
  std::string a, b, c;
  void writeTo(Session& s) const {
    s.dir.write("A.TXT", a);
    s.dir.write("B.TXT", b);
    s.dir.write("C.TXT", c);
  }
};

// True while the sending side is in the data of the file named.
std::function<bool()> sendingDataOf(Session& s, const char* name) {
  return [&s, name] {
    return s.program.packet.state == 'D' && Disk::fromFcbName(fcbNameOf(s.program.sender.workingName)) == name &&
           s.program.packet.packetCount > 4;
  };
}

// True while the receiving side is storing the file named.
std::function<bool()> receivingDataOf(Session& s, const char* name) {
  return [&s, name] {
    return s.program.packet.state == 'D' && s.program.receiver.createdName() == name &&
           s.program.receiver.progress.bytesDone > 0;
  };
}

// The cancelled file: deleted under DISCARD; under KEEP what arrived stays,
// a true beginning of the file.
void expectPartialFile(const std::filesystem::path& path, const std::string& incomplete, const std::string& whole) {
  if (incomplete == "discard") {
    EXPECT_FALSE(std::filesystem::exists(path));
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::string kept = readFile(path);
  EXPECT_LT(kept.size(), whole.size());
  EXPECT_EQ(kept, whole.substr(0, kept.size()));
}

TEST(TransferInterrupt, SenderCtrlXCancelsOneFileOfTheBatch) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    for (const char* incomplete : {"discard", "keep"}) {
      SCOPED_TRACE(incomplete);
      const Batch batch;
      LinkedPair pair(std::string(kTimers) + mode.sender + "send *.txt\r",
                      std::string(kTimers) + mode.receiver + "set incomplete " + incomplete + "\rreceive\r");
      batch.writeTo(pair.a);
      pair.a.frontend.typeWhen(sendingDataOf(pair.a, "B.TXT"), "\x18");
      pair.run();
      EXPECT_EQ(pair.a.row(6), "             Sending: Completed");
      EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
      EXPECT_EQ(readFile(pair.b.dir.path() / "A.TXT"), batch.a);
      EXPECT_EQ(readFile(pair.b.dir.path() / "C.TXT"), batch.c);
      // The cancelled file's Z carried "D".
      expectPartialFile(pair.b.dir.path() / "B.TXT", incomplete, batch.b);
    }
  }
}

TEST(TransferInterrupt, SenderCtrlXInTheLastFileIsInterrupted) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const Batch batch;
    LinkedPair pair(std::string(kTimers) + mode.sender + "send *.txt\r",
                    std::string(kTimers) + mode.receiver + "receive\r");
    batch.writeTo(pair.a);
    pair.a.frontend.typeWhen(sendingDataOf(pair.a, "C.TXT"), "\x18");
    pair.run();
    EXPECT_EQ(pair.a.row(6), "             Sending: Interrupted");
    EXPECT_EQ(pair.a.row(11), "        Last warning: File interrupt");
    EXPECT_FALSE(std::filesystem::exists(pair.b.dir.path() / "C.TXT"));
  }
}

TEST(TransferInterrupt, SenderCtrlZEndsTheBatch) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const Batch batch;
    LinkedPair pair(std::string(kTimers) + mode.sender + "send *.txt\r",
                    std::string(kTimers) + mode.receiver + "receive\r");
    batch.writeTo(pair.a);
    pair.a.frontend.typeWhen(sendingDataOf(pair.a, "A.TXT"), "\x1a");
    pair.run();
    EXPECT_EQ(pair.a.row(6), "             Sending: Interrupted");
    EXPECT_EQ(pair.a.row(11), "        Last warning: File group interrupt");
    EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
      EXPECT_FALSE(std::filesystem::exists(pair.b.dir.path() / name)) << name;
  }
}

TEST(TransferInterrupt, ReceiverCtrlXAsksTheSenderToStopTheFile) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    for (const char* incomplete : {"discard", "keep"}) {
      SCOPED_TRACE(incomplete);
      // Larger files: a window of long packets can hold the whole of a
      // small one by the time the receiver's Ctrl-X reaches the sender.
      const Batch batch(200000);
      LinkedPair pair(std::string(kTimers) + mode.sender + "send *.txt\r",
                      std::string(kTimers) + mode.receiver + "set incomplete " + incomplete + "\rreceive\r");
      batch.writeTo(pair.a);
      pair.b.frontend.typeWhen(receivingDataOf(pair.b, "B.TXT"), "\x18");
      pair.run();
      EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
      // The ACK carrying "X" acts as Ctrl-X at the sender; the next file goes.
      EXPECT_EQ(pair.a.row(6), "             Sending: Completed");
      EXPECT_EQ(readFile(pair.b.dir.path() / "A.TXT"), batch.a);
      EXPECT_EQ(readFile(pair.b.dir.path() / "C.TXT"), batch.c);
      expectPartialFile(pair.b.dir.path() / "B.TXT", incomplete, batch.b);
    }
  }
}

TEST(TransferInterrupt, ReceiverCtrlZStopsTheBatch) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const Batch batch;
    LinkedPair pair(std::string(kTimers) + mode.sender + "send *.txt\r",
                    std::string(kTimers) + mode.receiver + "receive\r");
    batch.writeTo(pair.a);
    pair.b.frontend.typeWhen(receivingDataOf(pair.b, "A.TXT"), "\x1a");
    pair.run();
    EXPECT_EQ(pair.b.row(6), "           Receiving: Interrupted");
    EXPECT_EQ(pair.a.row(6), "             Sending: Interrupted");
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
      EXPECT_FALSE(std::filesystem::exists(pair.b.dir.path() / name)) << name;
  }
}

TEST(TransferInterrupt, CtrlCAbortsBothSidesAndLeavesNoFile) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const Batch batch;
    LinkedPair pair(std::string(kTimers) + mode.sender + "send *.txt\r",
                    std::string(kTimers) + mode.receiver + "receive\r");
    batch.writeTo(pair.a);
    pair.b.frontend.typeWhen(receivingDataOf(pair.b, "A.TXT"), "\x03");
    pair.run();
    EXPECT_EQ(pair.b.row(6), "           Receiving: Failed");
    // The receiver's program ends and closes its line: a sender writing a
    // window of packets may find the line lost before a time-out; that
    // goes to the Last error field, never over the labels.
    EXPECT_EQ(pair.a.row(6), "             Sending: Failed");
    EXPECT_FALSE(std::filesystem::exists(pair.b.dir.path() / "A.TXT"));
  }
}

TEST(TransferInterrupt, CtrlESendsAnErrorPacket) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const Batch batch;
    // Through a relay that outlives the sender: a receiver a window behind
    // still reads the Error packet after the sender has closed its line.
    RelayedPair pair(std::string(kTimers) + mode.sender + "send *.txt\r",
                     std::string(kTimers) + mode.receiver + "receive\r",
                     [](testing::Direction, const std::string&) { return true; });
    batch.writeTo(pair.a);
    pair.a.frontend.typeWhen(sendingDataOf(pair.a, "A.TXT"), "\x05");
    pair.run();
    EXPECT_EQ(pair.a.row(6), "             Sending: Failed");
    EXPECT_EQ(pair.b.row(6), "           Receiving: Failed");
    EXPECT_EQ(pair.b.row(10), "          Last error: User intervention");
    EXPECT_FALSE(std::filesystem::exists(pair.b.dir.path() / "A.TXT"));
  }
}

}  // namespace
}  // namespace varlin
