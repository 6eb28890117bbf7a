// Waiting for a lost line: the stable name found in a made-up by-id
// directory, where a returning line is looked for, the connection backoff,
// and the watch waking the wait when a device appears.

#include "platform/serial/line_return.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace varlin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A /dev of our own: dev/ with device nodes (plain files stand in for
// them) and dev/serial/by-id with udev's links into it.
class MadeUpDev : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char name[] = "/tmp/line-return-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    dev = root + "/dev";
    byId = dev + "/serial/by-id";
    fs::create_directories(byId);
  }
  void TearDown() override { fs::remove_all(root); }

  void node(const std::string& name) { std::ofstream(dev + "/" + name) << ""; }
  // The target is relative to the by-id directory, two levels below dev/, so "../../ttyUSB1" leads
  // to dev/ttyUSB1.
  void link(const std::string& name, const std::string& target) {
    fs::create_symlink("../../" + target, byId + "/" + name);
  }

  std::string root, dev, byId;
};

// The names and numbers are crossed, A1 on ttyUSB1 and B2 on ttyUSB0, so pairing them by sorted
// order would give the wrong link.
TEST_F(MadeUpDev, StableNameIsTheByIdLinkToTheSameDevice) {
  node("ttyUSB0");
  node("ttyUSB1");
  link("usb-Maker_Adapter_A1-if00-port0", "ttyUSB1");
  link("usb-Maker_Adapter_B2-if00-port0", "ttyUSB0");
  EXPECT_EQ(stableNameOf(byId, dev + "/ttyUSB0"), byId + "/usb-Maker_Adapter_B2-if00-port0");
  EXPECT_EQ(stableNameOf(byId, dev + "/ttyUSB1"), byId + "/usb-Maker_Adapter_A1-if00-port0");

  // A device reached through a link of the user's own is still that device.
  fs::create_symlink(dev + "/ttyUSB0", root + "/board");
  EXPECT_EQ(stableNameOf(byId, root + "/board"), byId + "/usb-Maker_Adapter_B2-if00-port0");
}

TEST_F(MadeUpDev, NoStableNameWhereThereIsNone) {
  node("ttyS0");
  node("ttyUSB0");
  link("usb-Maker_Adapter_A1-if00-port0", "ttyUSB0");
  struct Case {
    const char* what;
    std::string byIdDir;
    std::string device;
  };
  // An empty string is the answer in every case, including a device already given by its by-id
  // name, and a missing directory is not an error.
  const std::vector<Case> cases = {
      {"a port without a by-id link", byId, dev + "/ttyS0"},
      {"a device that is not there", byId, dev + "/ttyUSB9"},
      {"the by-id name itself", byId, byId + "/usb-Maker_Adapter_A1-if00-port0"},
      {"no by-id directory", dev + "/serial/none", dev + "/ttyUSB0"},
  };
  for (const Case& c : cases) EXPECT_EQ(stableNameOf(c.byIdDir, c.device), "") << c.what;
}

// One object is asked again after each change, so candidate() has to look at the directories anew
// on every call. Found through its stable name, the line is given as the node the link leads to,
// not as the link.
TEST_F(MadeUpDev, ALineIsLookedForUnderItsPathAndThenItsStableName) {
  const std::string path = dev + "/ttyUSB0";
  const std::string stable = byId + "/usb-Maker_Adapter_A1-if00-port0";
  LineReturn awaited(path, stable, true);
  EXPECT_EQ(awaited.candidate(), std::nullopt) << "neither is there";

  // Plugged in again while something else had its old number.
  node("ttyUSB1");
  link("usb-Maker_Adapter_A1-if00-port0", "ttyUSB1");
  EXPECT_EQ(awaited.candidate(), dev + "/ttyUSB1");

  // Its own path comes first.
  node("ttyUSB0");
  EXPECT_EQ(awaited.candidate(), path);

  // With an empty stable name only the path is left to look for, and the empty name must not
  // itself come back as a candidate.
  LineReturn unnamed(dev + "/ttyUSB7", "", true);
  EXPECT_EQ(unnamed.candidate(), std::nullopt);
}

TEST_F(MadeUpDev, TheWatchWakesTheWaitWhenTheDeviceAppears) {
  LineReturn awaited(dev + "/ttyUSB0", "", false);
  ASSERT_GE(awaited.source().fd, 0);
  EXPECT_FALSE(awaited.due()) << "a line that went again at once is not tried at once";
  // A poll with no time-out only asks whether the descriptor is readable now. The 2000 ms used
  // after the node is made is an upper limit, and the poll returns as soon as the watch reports.
  pollfd probe{awaited.source().fd, POLLIN, 0};
  EXPECT_EQ(poll(&probe, 1, 0), 0) << "nothing has happened yet";

  node("ttyUSB0");
  EXPECT_EQ(poll(&probe, 1, 2000), 1);
  // heard() does two things: it empties the descriptor, without which every later poll would
  // return at once, and it makes a try due.
  awaited.heard();
  EXPECT_TRUE(awaited.due());
  EXPECT_EQ(poll(&probe, 1, 0), 0) << "what the watch said has been taken";

  // A try that fails waits for the next look, not for nothing.
  awaited.tried();
  EXPECT_FALSE(awaited.due());
  const auto wait = awaited.nextLook() - std::chrono::steady_clock::now();
  EXPECT_GT(wait, 0ms);
  EXPECT_LE(wait, LineReturn::kDeviceLook);
}

// The path waited for, ttyUSB3, never appears, and ttyUSB0 exists before the watch begins. The new
// link is the only change, so the wake can only come from the by-id directory.
TEST_F(MadeUpDev, TheStableNamesDirectoryIsWatchedToo) {
  node("ttyUSB0");
  LineReturn awaited(dev + "/ttyUSB3", byId + "/usb-Maker_Adapter_A1-if00-port0", false);
  pollfd probe{awaited.source().fd, POLLIN, 0};
  link("usb-Maker_Adapter_A1-if00-port0", "ttyUSB0");
  EXPECT_EQ(poll(&probe, 1, 2000), 1);
}

// At width 80 a text may take 79 columns. The lost-line wording with Control-] C uses 56 of them,
// which leaves 23 for the name: three dots and its last 20 characters. "Line back: " uses 11,
// which leaves the dots and 65. The by-id name is 62 characters and would fit there whole, so it
// is doubled to force the cut.
TEST(LineReturnTexts, FitLine25WithTheNamesEndKept) {
  const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {lineLostText("/dev/ttyUSB0", "Control-] C", 80),
       "Line lost: waiting for /dev/ttyUSB0 to return (Control-] C to leave)"},
      {lineLostText("tcp:localhost:2300", "Ctrl-C", 80), "Line lost: waiting for tcp:localhost:2300 to return (Ctrl-C to leave)"},
      {lineLostText(byId, "Control-] C", 80),
       "Line lost: waiting for ..._A50285BI-if00-port0 to return (Control-] C to leave)"},
      {lineBackText("/dev/ttyUSB0", 80), "Line back: /dev/ttyUSB0"},
      {lineBackText(byId + byId, 80), "Line back: ..." + (byId + byId).substr(2 * byId.size() - 65)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.expected);
    EXPECT_LE(c.text.size(), 79u) << "the last column would scroll the screen";
  }
}

TEST(ReturnBackoff, DoublesUpToItsCapAndStartsAgainAfterAReset) {
  ReturnBackoff backoff;
  const std::vector<std::chrono::milliseconds> expected = {250ms, 500ms, 1000ms, 2000ms, 4000ms, 4000ms};
  // next() both returns the current wait and moves on to the following one, so the order of the
  // calls is what is tested. The sixth call shows the wait staying at 4000 ms.
  for (const auto wait : expected) EXPECT_EQ(backoff.next(), wait);
  backoff.reset();
  EXPECT_EQ(backoff.next(), 250ms);
}

// A connection has no file to appear, so the descriptor is -1, which poll ignores, and candidate()
// gives the address at once. Time alone decides when to try.
TEST(LineReturnConnection, IsTriedAfterTheBackoffWithNothingToWatch) {
  LineReturn awaited("tcp:localhost:2300", "", true);
  EXPECT_EQ(awaited.source().fd, -1);
  EXPECT_EQ(awaited.candidate(), "tcp:localhost:2300");
  EXPECT_FALSE(awaited.due()) << "a connection just closed is not made again at once";
  const auto first = awaited.nextLook() - std::chrono::steady_clock::now();
  EXPECT_LE(first, ReturnBackoff::kFirst);
  awaited.tried();
  awaited.tried();
  const auto third = awaited.nextLook() - std::chrono::steady_clock::now();
  // Two tries double the first wait twice, to four times kFirst. The lower bound of three leaves a
  // slow run one kFirst of slack, since the time left shrinks while the test runs.
  EXPECT_GT(third, ReturnBackoff::kFirst * 3);
  EXPECT_LE(third, ReturnBackoff::kFirst * 4);
}

}  // namespace
}  // namespace varlin
