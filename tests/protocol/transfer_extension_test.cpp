// SEND and RECEIVE with the transfer extension on either side, through a
// relay that records every packet line: what each side offers, what goes on
// the line, and that every file arrives whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "protocol/long_packet_length.h"
#include "commands/status_table.h"
#include "support/side_settings.h"
#include "support/file_contents.h"
#include "support/relayed_pair.h"

namespace varlin {
namespace {

using testing::Direction;
using testing::kBasicSettings;
using testing::randomBytes;
using testing::readFile;
using testing::RelayedPair;

constexpr const char* kTimers = "set timer on\rset send timeout 1\r";

using Lines = std::vector<std::pair<Direction, std::string>>;

char typeOf(const std::string& line) { return line.size() > 3 ? line[3] : 0; }
bool isLong(const std::string& line) { return line.size() > 7 && line[1] == ' '; }
std::size_t longX(const std::string& line) {
  return static_cast<std::size_t>(line[4] - 32) * 95 + static_cast<std::size_t>(line[5] - 32);
}
// The Send-Init fields of an S or its answer: LEN less SEQ, TYPE and the check.
std::size_t initFieldCount(const std::string& line) { return static_cast<std::size_t>(line[1] - 32) - 3; }

struct Side {
  const char* name;
  const char* settings;
  bool longPackets;
  bool window;
  bool extended() const { return longPackets || window; }
};

const Side kOff{"off", "set transfer long-packets 0\rset transfer window 1\r", false, false};
const Side kLong{"long packets", "set transfer long-packets 9024\rset transfer window 1\r", true, false};
const Side kWindow{"window", "set transfer long-packets 0\rset transfer window 31\r", false, true};
const Side kBoth{"both, the defaults", "", true, true};

// True when the sender let a Data packet go before the one before it was
// answered: a window was in use.
bool dataWentAhead(const Lines& lines) {
  std::string lastData;
  for (const auto& [direction, line] : lines) {
    if (direction == Direction::BtoA) {
      lastData.clear();
    } else if (typeOf(line) == 'D') {
      if (!lastData.empty() && lastData[2] != line[2]) return true;
      lastData = line;
    }
  }
  return false;
}

// One line per packet, "A " or "B " for the side that sent it, bytes outside
// the printable range and the backslash as \xHH.
std::string escaped(const std::pair<Direction, std::string>& line) {
  std::string text = line.first == Direction::AtoB ? "A " : "B ";
  for (const char ch : line.second) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c > 126 || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += ch;
    }
  }
  return text + '\n';
}

std::string traceText(const Lines& lines) {
  // How often a packet goes again is timing: an S sent before the receiver
  // was ready is answered twice, and the answers can then run a step
  // behind. So each side's packets are kept once each, in the order first
  // sent: the sender's, then the receiver's.
  // Likewise the receiver's NAKs of a time-out before the S reached it.
  std::string text;
  for (const Direction side : {Direction::AtoB, Direction::BtoA}) {
    std::set<std::string> seen;
    bool answered = false;
    for (const auto& line : lines) {
      if (line.first != side) continue;
      if (side == Direction::BtoA && !answered && typeOf(line.second) == 'N') continue;
      answered = true;
      if (seen.insert(line.second).second) text += escaped(line);
    }
  }
  return text;
}

// With the basic values on both sides the conversation is the recorded one,
// byte for byte: a batch of two files, 8-bit data with repeat counts. A
// side at the defaults against a basic one changes only its own Send-Init:
// the answer is the nine fields, and from there on the conversation is the
// same, stop-and-wait with normal packets and the one-character check.
TEST(TransferExtension, DefaultConversationIsTheRecordedOne) {
  // The sender's Send-Init at the defaults: the CRC asked for, and the
  // extension's four fields.
  const std::string defaultInit = "A \\x010 S~- @-#Y3~&?~~J\\x0D";
  struct Case {
    const char* name;
    bool senderBasic;
    bool receiverBasic;
  };
  for (const Case c : {Case{"both basic", true, true}, Case{"sender at the defaults", false, true},
                       Case{"receiver at the defaults", true, false}}) {
    SCOPED_TRACE(c.name);
    const std::string sender = std::string(kTimers) + (c.senderBasic ? std::string(kBasicSettings) : "");
    const std::string receiver = std::string(kTimers) + (c.receiverBasic ? std::string(kBasicSettings) : "");
    RelayedPair pair(sender + "send *.bin\r", receiver + "receive\r", [](Direction, const std::string&) { return true; });
    pair.a.dir.write("a.bin", randomBytes(2500, 21) + std::string(300, 'x'));
    pair.a.dir.write("b.bin", "short file\r\n");
    pair.run();
    ASSERT_EQ(pair.b.row(6), "           Receiving: Completed");
    // A side that offered the extension says what it got: nothing.
    const std::string nothingInUse = "        Long packets: off   Window: 1";
    EXPECT_EQ(pair.a.row(7), c.senderBasic ? "" : nothingInUse);
    EXPECT_EQ(pair.b.row(7), c.receiverBasic ? "" : nothingInUse);
    EXPECT_EQ(buildStatusText(pair.a.program).find("Transfer") == std::string::npos, c.senderBasic);
    const std::string trace = traceText(pair.lines());
    const std::string fixture = std::string(VARLIN_PROTOCOL_FIXTURE_DIR) + "/default_conversation.txt";
    if (c.senderBasic && c.receiverBasic && std::getenv("VARLIN_RECORD_CONVERSATION"))
      std::ofstream(fixture, std::ios::binary) << trace;
    std::ifstream recorded(fixture, std::ios::binary);
    ASSERT_TRUE(recorded) << fixture;
    std::stringstream expected;
    expected << recorded.rdbuf();
    std::string want = expected.str();
    if (!c.senderBasic) want = defaultInit + want.substr(want.find('\n'));
    EXPECT_EQ(trace, want);
  }
}

// Every pairing of sides with the extension off, long packets only, the
// window only, and both: what each offers and answers, what is used, and
// the file whole. A side with the extension off answers with the nine
// fields and goes on stop-and-wait.
TEST(TransferExtension, EveryPairingInteroperates) {
  const std::string contents = randomBytes(60000, 11) + std::string(20000, 'r');
  for (const Side& sender : {kOff, kLong, kWindow, kBoth}) {
    for (const Side& receiver : {kOff, kLong, kWindow, kBoth}) {
      SCOPED_TRACE(std::string(sender.name) + " to " + receiver.name);
      const std::string common = std::string(kTimers) + "set block-check-type 3\r";
      RelayedPair pair(common + sender.settings + "send data.bin\r", common + receiver.settings + "receive\r",
                       [](Direction, const std::string&) { return true; });
      pair.a.dir.write("data.bin", contents);
      pair.run();
      EXPECT_EQ(pair.a.row(6), "             Sending: Completed");
      EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
      EXPECT_TRUE(readFile(pair.b.dir.path() / "DATA.BIN") == contents);

      // An S sent before the receiver was ready goes again.
      const Lines lines = pair.lines();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(typeOf(lines[0].second), 'S');
      EXPECT_EQ(initFieldCount(lines[0].second), sender.extended() ? 13u : 9u);
      const auto answer = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return typeOf(l.second) == 'Y'; });
      ASSERT_NE(answer, lines.end());
      // A block of nine is answered with nine, whatever the answering side offers.
      EXPECT_EQ(initFieldCount(answer->second), receiver.extended() && sender.extended() ? 13u : 9u);
      const bool windowed = sender.window && receiver.window;
      std::size_t longest = 0;
      bool anyLong = false;
      for (const auto& [direction, line] : lines) {
        if (!isLong(line)) continue;
        anyLong = true;
        EXPECT_EQ(direction, Direction::AtoB);
        EXPECT_EQ(typeOf(line), 'D');
        longest = std::max(longest, longX(line));
      }
      EXPECT_EQ(anyLong, sender.longPackets && receiver.longPackets);
      // Long packets grow from the normal length as answers come, with a
      // window as soon as without.
      if (anyLong) {
        EXPECT_LE(longest, 9024u);
        EXPECT_GE(longest, 9000u);
      }
      EXPECT_EQ(dataWentAhead(lines), windowed);
      const std::string inUse = std::string("        Long packets: ") + (anyLong ? "9024" : "off") +
                                "   Window: " + (windowed ? "31" : "1");
      EXPECT_EQ(pair.a.row(7), sender.extended() ? inUse : "");
      EXPECT_EQ(pair.b.row(7), receiver.extended() ? inUse : "");
    }
  }
}

// With a window the long packets grow as they do stop-and-wait: a few
// packets of each length, however far ahead the window could run, since a
// packet is made only when it goes and only while the answers still to come
// are not enough to double the length. (A window filled at once made 31
// packets of the normal length, and each length after it a window late.)
// Up to the first packet that goes again, whose loss slows the growth.
TEST(TransferExtension, AWindowGrowsItsLongPacketsWithoutRunningAhead) {
  const std::string settings = std::string(kTimers) + "set block-check-type 3\r";
  RelayedPair pair(settings + "send data.bin\r", settings + "receive\r", [](Direction, const std::string&) { return true; });
  const std::string contents = randomBytes(60000, 17);
  pair.a.dir.write("data.bin", contents);
  pair.run();
  ASSERT_TRUE(readFile(pair.b.dir.path() / "DATA.BIN") == contents);
  // The X of each D packet up to the first that goes again (or the SEQs
  // coming round), the last of the file left out as short.
  std::vector<std::size_t> sizes;
  std::set<char> seqsSeen;
  for (const auto& [direction, line] : pair.lines()) {
    if (direction == Direction::BtoA || typeOf(line) != 'D') continue;
    if (!seqsSeen.insert(line[2]).second) break;
    sizes.push_back(isLong(line) ? longX(line) : 94);
  }
  ASSERT_FALSE(sizes.empty());
  sizes.pop_back();
  // Each by the length in force when it was made: the normal X doubled
  // until it holds the packet's.
  std::map<std::size_t, int> perLength;
  for (const std::size_t x : sizes) {
    std::size_t length = 94;
    while (length < x) length *= 2;
    ++perLength[std::min<std::size_t>(length, 9024)];
  }
  EXPECT_TRUE(dataWentAhead(pair.lines()));
  ASSERT_GE(perLength.size(), 7u) << "the packets did not grow to 94 x 64";
  for (const auto& [length, count] : perLength) {
    SCOPED_TRACE(length);
    // One more than the rule makes for a field the encoder cut short,
    // which counts a length lower.
    if (length < 9024) {
      EXPECT_LE(count, LongPacketLength::kCleanRun + 2);
    }
  }
}

// The smaller of the two lengths is used, and the one-character check
// keeps packets within 500; STATUS shows what was settled.
TEST(TransferExtension, LengthsSettleToTheSmallerAndTheCheckLimitsThem) {
  struct Case {
    const char* name;
    const char* settings;
    const char* receiverLength;
    std::size_t largest;
  };
  const Case cases[] = {
      {"receiver 2000", "set block-check-type 3\rset transfer window 1\r", "2000", 2000},
      {"one-character check", "set block-check-type 1\rset transfer window 1\r", "9024", 500},
  };
  const std::string contents = randomBytes(30000, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelayedPair pair(std::string(kTimers) + c.settings + "set transfer long 9024\rsend data.bin\r",
                     std::string(kTimers) + c.settings + "set transfer long " + c.receiverLength + "\rreceive\r",
                     [](Direction, const std::string&) { return true; });
    pair.a.dir.write("data.bin", contents);
    pair.run();
    EXPECT_TRUE(readFile(pair.b.dir.path() / "DATA.BIN") == contents);
    std::size_t longest = 0;
    for (const auto& [direction, line] : pair.lines())
      if (isLong(line)) longest = std::max(longest, longX(line));
    EXPECT_LE(longest, c.largest);
    EXPECT_GE(longest, c.largest - 10);
    const std::string settled = std::to_string(c.largest == 500 ? 9024 : 2000);
    EXPECT_NE(buildStatusText(pair.a.program).find("Transfer window: 1, long packets: 9024; in use: 1, " + settled),
              std::string::npos);
    EXPECT_EQ(pair.a.row(7), "        Long packets: " + settled + "   Window: 1");
    EXPECT_EQ(pair.b.row(7), "        Long packets: " + settled + "   Window: 1");
  }
}

// A file's first packets are of the normal length and the long ones grow
// from there; lost long packets and lost answers to them halve what follows
// (never below the normal length) until a run of clean answers, and nothing
// is written twice.
TEST(TransferExtension, LossesShrinkTheLongPacketsThatFollow) {
  const std::string contents = randomBytes(40000, 13);
  for (const Direction lost : {Direction::AtoB, Direction::BtoA}) {
    SCOPED_TRACE(lost == Direction::AtoB ? "data lost" : "answers lost");
    int dropped = 0;
    int longSeen = 0;
    char thirdSeq = 0;
    int thirdCopies = 0;
    // The receiver waits longer, so that the sender's time-outs drive the retries.
    const std::string settings =
        std::string(kTimers) + "set block-check-type 3\rset transfer long 9024\rset transfer window 1\r";
    RelayedPair pair(settings + "send data.bin\r", settings + "set send timeout 4\rreceive\r",
                     [&](Direction direction, const std::string& line) {
                       if (direction == Direction::AtoB && isLong(line)) {
                         if (++longSeen == 3) thirdSeq = line[2];
                         if (thirdSeq != 0 && line[2] == thirdSeq) ++thirdCopies;
                       }
                       // The first two long packets; or every answer (ACK, or the NAK
                       // of the packet after) until the third has gone three times.
                       if (direction != lost) return true;
                       if (lost == Direction::AtoB) return !isLong(line) || dropped++ >= 2;
                       return thirdSeq == 0 || thirdCopies >= 3;
                     });
    pair.a.dir.write("data.bin", contents);
    pair.run();
    EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
    EXPECT_TRUE(readFile(pair.b.dir.path() / "DATA.BIN") == contents);
    // The X of each D packet sent, 0 for a normal one, and the SEQ of each.
    std::vector<std::size_t> sizes;
    std::vector<char> seqs;
    for (const auto& [direction, line] : pair.lines()) {
      if (direction != Direction::AtoB || typeOf(line) != 'D') continue;
      sizes.push_back(isLong(line) ? longX(line) : 0);
      seqs.push_back(line[2]);
    }
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front(), 0u);
    // The packet that went three times (the lines hold the copies that got
    // through), and those made after its last copy.
    const std::size_t lostAt = lost == Direction::AtoB
        ? static_cast<std::size_t>(std::find_if(sizes.begin(), sizes.end(), [](std::size_t x) { return x != 0; }) - sizes.begin())
        : static_cast<std::size_t>(std::find(seqs.begin(), seqs.end(), thirdSeq) - seqs.begin());
    ASSERT_LT(lostAt, sizes.size());
    const std::size_t lostX = sizes[lostAt];
    EXPECT_GT(lostX, 94u);
    std::size_t next = lostAt;
    while (next < seqs.size() && seqs[next] == seqs[lostAt]) ++next;
    const std::size_t runEnd = next + LongPacketLength::kCleanRunAfterLoss;
    ASSERT_LT(runEnd, sizes.size());
    for (std::size_t i = next; i < runEnd; ++i) EXPECT_LE(sizes[i], lostX / 2) << "packet " << i;
    // Then they grow again.
    EXPECT_GT(*std::max_element(sizes.begin() + static_cast<std::ptrdiff_t>(runEnd), sizes.end()), lostX);
  }
}

}  // namespace
}  // namespace varlin
