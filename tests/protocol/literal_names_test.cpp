// Names as Linux has them (SET NAMES LITERAL) through transfers: names with
// dashes, several dots, blanks and both cases sent and kept, unsafe names
// converted, SET WARNING on and off, a symlink never written through, long
// names matched by a wildcard; the server's GET, DIRECTORY and TYPE on
// them; and the default, CONVERTED, as it always was.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <unistd.h>

#include "support/file_contents.h"
#include "support/linked_pair.h"
#include "support/program_with_peer.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;
using testing::kBasicInitParams;
using testing::kPairings;
using testing::LinkedPair;
using testing::Pairing;
using testing::ProgramWithPeer;
using testing::readFile;
using testing::Session;

constexpr const char* kTimers = "set timer on\rset send timeout 1\r";

// A name of 200 characters with no runs in it, so that it encodes to as
// many: more than a packet of the normal length holds.
std::string longName() {
  std::string middle;
  for (int i = 0; i < 177; ++i) middle += static_cast<char>('a' + i % 26);
  return "measurement-" + middle + "-run-07.csv";
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "B" && entry.path().filename() != "CLIENT.TAK")
      names.insert(entry.path().filename().string());
  return names;
}

// A name as a File header carries it: control characters and the prefix
// itself prefixed, and the repeat prefix, which the exchange settles.
std::string encodedName(std::string_view name) {
  std::string field;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      field += '#';
      field += static_cast<char>(c ^ 64);
    } else if (c == '#' || c == '~') {
      field += '#';
      field += ch;
    } else {
      field += ch;
    }
  }
  return field;
}

// A file arriving under `name` at a program under SET NAMES LITERAL, with
// what stood in its directory before: where it is stored.
TEST(LiteralNames, ReceivedNamesKeptWhenSafeElseConverted) {
  struct Case {
    const char* what;
    std::string sent;
    bool warning;
    std::string before;  // an entry of this name exists beforehand
    bool beforeIsLink;
    std::string stored;
  };
  const Case cases[] = {
      {"dashes and dots", "firmware-v2.1.bin", true, "", false, "firmware-v2.1.bin"},
      {"blanks", "My Notes.txt", true, "", false, "My Notes.txt"},
      {"both cases", "MixedCase.Data", true, "", false, "MixedCase.Data"},
      {"several dots", "a.b.c.d.txt", true, "", false, "a.b.c.d.txt"},
      {"a '#' and a '~'", "v#1~final", true, "", false, "v#1~final"},
      {"a leading '-'", "-rf", true, "", false, "-RF"},
      {"a leading '.'", ".profile", true, "", false, "X.PRO"},
      {"a '/'", "etc/passwd", true, "", false, "ETCXPASS"},
      {"a '\\'", "..\\..\\boot.ini", true, "", false, "X.XXX"},
      {"a control character", "bell\x07.txt", true, "", false, "BELLX.TXT"},
      {"an escape sequence", "x\x1B[2J", true, "", false, "XXX2J"},
      {"\"..\"", "..", true, "", false, "X.X"},
      {"a clash under WARNING ON", "firmware-v2.1.bin", true, "firmware-v2.1.bin", false, "firmware-v2.&.bin"},
      {"a clash under WARNING OFF", "firmware-v2.1.bin", false, "firmware-v2.1.bin", false, "firmware-v2.1.bin"},
      {"a symlink under WARNING ON", "link.txt", true, "link.txt", true, "lin&.txt"},
      {"a symlink under WARNING OFF", "link.txt", false, "link.txt", true, "link.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string settings = std::string("set names literal\rset warning ") + (c.warning ? "on" : "off") + "\r";
    // Its own name, so that suites run side by side do not share it.
    const fs::path outside =
        fs::temp_directory_path() / ("varlin-literal-outside-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(outside) << "outside";
    ProgramWithPeer program(settings + "receive\r", [&](Session& s) {
      if (c.before.empty()) return;
      if (c.beforeIsLink) {
        fs::create_symlink(outside, s.dir.path() / c.before);
      } else {
        s.dir.write(c.before, "old");
      }
    });
    std::optional<testing::PeerPacket> ack;
    for (int i = 0; i < 20 && !ack; ++i) {
      program.peer.send('S', 0, kBasicInitParams);
      ack = program.peer.read(1, std::chrono::milliseconds(250));
      // A NAK for packet 0 asks again for what the open threw away.
      while (ack && ack->type == 'N') ack = program.peer.read(1, std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(ack && ack->type == 'Y');
    int seq = 1;
    for (const auto& [type, data] : std::vector<std::pair<char, std::string>>{
             {'F', encodedName(c.sent)}, {'D', "new"}, {'Z', ""}, {'B', ""}}) {
      program.peer.send(type, seq, data);
      auto reply = program.peer.read();
      while (reply && reply->type == 'Y' && reply->seq == 0) reply = program.peer.read();
      ASSERT_TRUE(reply && reply->type == 'Y' && reply->seq == seq) << type;
      ++seq;
    }
    ASSERT_TRUE(program.endsByItself(std::chrono::seconds(10)));
    const fs::path dir = program.session.dir.path();
    EXPECT_EQ(readFile(dir / c.stored), "new");
    EXPECT_FALSE(fs::is_symlink(dir / c.stored));
    EXPECT_EQ(readFile(outside), "outside") << "written through a link";
    if (!c.before.empty() && c.warning) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(dir / c.before)));
      if (!c.beforeIsLink) {
        EXPECT_EQ(readFile(dir / c.before), "old");
      }
    }
    const std::set<std::string> expected =
        c.before.empty() || !c.warning ? std::set<std::string>{c.stored} : std::set<std::string>{c.before, c.stored};
    EXPECT_EQ(namesIn(dir), expected);
    fs::remove(outside);
  }
}

class LiteralTransfer : public ::testing::TestWithParam<Pairing> {
 protected:
  std::string sender(const std::string& lines) const {
    return std::string(kTimers) + std::string(GetParam().first) + "set names literal\r" + lines;
  }
  std::string receiver(const std::string& lines) const {
    return std::string(kTimers) + std::string(GetParam().second) + "set names literal\r" + lines;
  }
  // Long packets carry a file header whole; a normal packet holds what its
  // length lets it.
  bool longHeaders() const { return GetParam().first.empty() && GetParam().second.empty(); }
};

INSTANTIATE_TEST_SUITE_P(Pairings, LiteralTransfer, ::testing::ValuesIn(kPairings), testing::PairingName());

TEST_P(LiteralTransfer, NamesGoAndStayAsTheyAre) {
  struct Case {
    std::string typed;  // after SEND
    std::string onDisk;
    std::string stored;
  };
  const Case cases[] = {
      {"firmware-v2.1.bin", "firmware-v2.1.bin", "firmware-v2.1.bin"},
      {"\"My Notes.txt\"", "My Notes.txt", "My Notes.txt"},
      {"MixedCase.Data", "MixedCase.Data", "MixedCase.Data"},
      {"data.bin \"Other Name.bin\"", "data.bin", "Other Name.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LinkedPair pair(sender("send " + c.typed + "\r"), receiver("receive\r"));
    const std::string contents = testing::randomBytes(3000, 17);
    pair.a.dir.write(c.onDisk, contents);
    pair.run();
    EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
    EXPECT_EQ(namesIn(pair.b.dir.path()), std::set<std::string>{c.stored});
    EXPECT_TRUE(readFile(pair.b.dir.path() / c.stored) == contents);
  }
}

TEST_P(LiteralTransfer, AWildcardMatchesLongNames) {
  const std::string longName = varlin::longName();
  ASSERT_EQ(longName.size(), 200u);
  LinkedPair pair(sender("send *.csv\r"), receiver("receive\r"));
  pair.a.dir.write(longName, "long");
  pair.a.dir.write("short.csv", "short");
  pair.a.dir.write("SHOUT.CSV", "not matched: the case counts");
  pair.run();
  EXPECT_EQ(pair.b.row(6), "           Receiving: Completed");
  const std::set<std::string> names = namesIn(pair.b.dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(readFile(pair.b.dir.path() / "short.csv"), "short");
  for (const std::string& name : names) {
    if (name == "short.csv") continue;
    if (longHeaders()) {
      EXPECT_EQ(name, longName);
    } else {
      // What one packet of the normal length holds.
      EXPECT_GE(name.size(), 80u);
      EXPECT_LT(name.size(), longName.size());
      EXPECT_TRUE(longName.starts_with(name)) << name;
    }
    EXPECT_EQ(readFile(pair.b.dir.path() / name), "long");
  }
}

// The server under SET NAMES LITERAL: GET, DIRECTORY and TYPE by names as
// Linux has them, a name with blanks in quotes, files sent to it kept.
TEST_P(LiteralTransfer, TheServerServesNamesAsTheyStand) {
  LinkedPair pair("", "set timer on\rset send timeout 3\r" + std::string(GetParam().second) +
                          "set names literal\rserver\r");
  pair.b.dir.write("My Notes.txt", "the notes");
  pair.b.dir.write("board-2026-12-19.log", "log of the board");
  pair.b.dir.write("board-2026-12-20.log", "the next day");
  pair.a.dir.write("up-v3.0.bin", "sent up");
  const auto file = pair.a.dir.write(
      "CLIENT.TAK", sender("get \"My Notes.txt\"\rget board-*.log\rremote directory *.log\r"
                           "remote type \"My Notes.txt\"\rsend up-v3.0.bin\rfinish\r"));
  pair.a.frontend.type("take " + file.string() + "\r");
  pair.run();
  EXPECT_EQ(readFile(pair.a.dir.path() / "My Notes.txt"), "the notes");
  EXPECT_EQ(readFile(pair.a.dir.path() / "board-2026-12-19.log"), "log of the board");
  EXPECT_EQ(readFile(pair.a.dir.path() / "board-2026-12-20.log"), "the next day");
  const std::string& console = pair.a.console();
  EXPECT_NE(console.find("\r\nA:*.log\r\nboard-2026-12-19.log "), std::string::npos) << console;
  EXPECT_NE(console.find("\r\nMy Notes.txt\r\nthe notes"), std::string::npos) << console;
  EXPECT_EQ(readFile(pair.b.dir.path() / "up-v3.0.bin"), "sent up");
}

// A side under CONVERTED takes a long name in a long header as any name:
// converted to 8.3 from its first characters.
TEST(LiteralNames, ALongNameReachesAConvertedSideConverted) {
  const std::string longName = varlin::longName();
  LinkedPair pair(std::string(kTimers) + "set names literal\rsend *.csv\r", std::string(kTimers) + "receive\r");
  pair.a.dir.write(longName, "long");
  pair.run();
  EXPECT_EQ(namesIn(pair.b.dir.path()), std::set<std::string>{"MEASUREM.CSV"});
}

// CONVERTED, the default: names as the program always had them.
TEST(LiteralNames, ConvertedIsTheDefaultAndUnchanged) {
  {
    LinkedPair pair(std::string(kTimers) + "send firmware-v2.1.bin\r", "");
    pair.a.dir.write("firmware-v2.1.bin", "x");
    pair.run();
    EXPECT_NE(pair.a.console().find("\r\n?Illegal input file spec"), std::string::npos);
  }
  LinkedPair pair(std::string(kTimers) + "send firmware.bin\r", std::string(kTimers) + "receive\r");
  pair.a.dir.write("firmware.bin", "x");
  pair.run();
  EXPECT_EQ(namesIn(pair.b.dir.path()), std::set<std::string>{"FIRMWARE.BIN"});
  EXPECT_EQ(pair.a.row(3), "           File name: FIRMWARE.BIN");
}

}  // namespace
}  // namespace varlin
