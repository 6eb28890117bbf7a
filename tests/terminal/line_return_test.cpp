// CONNECT outliving its line: the test's line plays a USB adapter that is
// pulled out (its far end closed) and plugged in again (a new pair, and its
// node touched so that the watch hears of it).

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/key_table.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::kTestLineSpeed;
using testing::ScratchDir;
using testing::Session;

// Answering true from comesBack marks the line as one whose device may return, so its loss starts
// a wait; everything else is SocketLine's.
class PluggableLine : public SocketLine {
 public:
  using SocketLine::SocketLine;
  bool comesBack() const override { return true; }
};

// Makes one key event per byte, so control characters can be typed by value: 0x1D is Control-].
std::vector<KeyEvent> keysOf(std::string_view typed) {
  std::vector<KeyEvent> keys;
  for (char c : typed) keys.push_back(keyForByte(static_cast<std::uint8_t>(c)));
  return keys;
}

// A device node in a directory of its own, and the adapter behind it.
struct Adapter {
  Adapter() : node(dir.path() / "ttyUSB0") { plugIn(); }

  // The node comes and goes with the device, as udev has it.
  void plugIn() {
    // The new end is stored through the shared pointer, so an opener handed out before the loss
    // finds it too.
    auto [ours, theirs] = SocketLine::makePair();
    *programEnd = std::move(ours);
    host = std::move(theirs);
    // Touched last: whoever hears of the node and opens it at once finds the new end already in
    // place.
    std::ofstream(node) << "";
  }
  void pullOut() {
    host.reset();
    std::filesystem::remove(node);
  }
  ProgramOptions options() {
    ProgramOptions options;
    options.com1Line = node.string();
    options.com2Line = "nothing";
    // The opener holds its own shares of both pointers, so it sees each later plugIn and every
    // call is counted, failed ones included.
    options.lineOpener = [end = programEnd, opens = opens](const std::string&,
                                                           std::string& error) -> std::unique_ptr<SerialLine> {
      ++*opens;
      if (!*end) {
        error = "No such device";
        return nullptr;
      }
      // The end is moved into the line, so each plugIn serves one successful open.
      return std::make_unique<PluggableLine>(std::move(*end), kTestLineSpeed);
    };
    return options;
  }
  // MSG_NOSIGNAL turns a send to a closed peer into an error rather than a SIGPIPE that would end
  // the test process.
  void hostSends(std::string_view text) const { send(host.get(), text.data(), text.size(), MSG_NOSIGNAL); }
  std::string hostHeard() const {
    std::string heard;
    char buffer[512];
    ssize_t n;
    // Takes only what is already waiting, and only from the current pair: plugIn replaces host,
    // and anything unread on the old one goes with it.
    while ((n = recv(host.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      heard.append(buffer, static_cast<std::size_t>(n));
    return heard;
  }

  ScratchDir dir;
  std::filesystem::path node;
  std::shared_ptr<UniqueFd> programEnd = std::make_shared<UniqueFd>();
  std::shared_ptr<int> opens = std::make_shared<int>(0);
  UniqueFd host;
};

bool shows(const Session& s, std::string_view text) {
  for (int row = 0; row < 25; ++row)
    if (s.row(row).find(text) != std::string::npos) return true;
  return false;
}

TEST(ConnectLineReturn, TheLossIsToldOnLine25AndTheSessionGoesOnWhenTheDeviceComesBack) {
  Adapter adapter;
  Session s("connect\r", adapter.options());
  bool greeted = false;
  s.frontend.typeKeysWhen([&] {
    // The condition can be asked many times before it holds; the exchange keeps the text to one
    // sending.
    if (!std::exchange(greeted, true)) adapter.hostSends("before the loss\r\n");
    if (!shows(s, "before the loss")) return false;
    adapter.pullOut();
    return true;
  }, {});
  std::string lostRow;
  s.frontend.typeKeysWhen([&] {
    if (s.row(24).find("Line lost") == std::string::npos) return false;
    // Copied now, because the same row later says "Line back".
    lostRow = s.row(24);
    adapter.plugIn();
    return true;
  }, {});
  bool answered = false;
  s.frontend.typeKeysWhen([&] {
    if (s.row(24).find("Line back") == std::string::npos) return false;
    if (!std::exchange(answered, true)) adapter.hostSends("after the return\r\n");
    return true;
  }, keysOf("typed after"));
  // The literal is split because c is a hex digit: "\x1dc" would be read as one escape.
  s.frontend.typeKeysWhen([&] { return shows(s, "after the return"); }, keysOf("\x1d" "c"));
  s.program.run();

  // The name is cut at its start to fit in 79 columns, its end kept.
  EXPECT_TRUE(lostRow.starts_with("Line lost: waiting for ...")) << lostRow;
  // The fixed words take 23 and 33 columns, which leaves 23 for the name: three dots and its last
  // 20 characters.
  EXPECT_TRUE(lostRow.ends_with("/ttyUSB0 to return (Control-] C to leave)")) << lostRow;
  EXPECT_EQ(lostRow.size(), 79u);
  EXPECT_TRUE(shows(s, "before the loss")) << "the screen is kept";
  EXPECT_EQ(adapter.hostHeard(), "typed after");
  EXPECT_EQ(s.console().find("?Lost the line"), std::string::npos) << "told once, on line 25";
  EXPECT_EQ(s.console().find("?Unable"), std::string::npos) << s.console();
}

TEST(ConnectLineReturn, KeysWhileWaitingGoNowhereAndEscapeCLeaves) {
  Adapter adapter;
  Session s("connect\r", adapter.options());
  s.frontend.typeKeysWhen([&] {
    adapter.pullOut();
    return true;
  }, {});
  s.frontend.typeKeysWhen([&] { return s.row(24).find("Line lost") != std::string::npos; },
                          keysOf("nowhere\x1d" "c"));
  s.program.run();
  EXPECT_NE(s.console().rfind("Varlin-MS>"), std::string::npos);
  EXPECT_EQ(s.console().find("?Lost the line"), std::string::npos);
  EXPECT_EQ(s.console().find("?Unable"), std::string::npos) << "the wait tries without a word";
  // The one open is CONNECT's own; a failed try during the wait would have raised the count as
  // well.
  EXPECT_EQ(*adapter.opens, 1) << "nothing is opened while the device is not there";
}

}  // namespace
}  // namespace varlin
