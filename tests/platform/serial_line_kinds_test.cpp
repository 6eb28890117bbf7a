// The exec: and tcp: lines, and lines that cannot be opened.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/serial/serial_port.h"
#include "serial_test_support.h"

namespace varlin {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// Opens a SerialPort on a command, a TCP connection or an unusable path and checks the bytes
// carried, how the line is lost and regained, and the text reported to the user. Tests set up the
// port through the shared configs array and read results such as the detected speed back from it,
// while the port's message callback fills messages. The port refers to both, so it must be gone
// before the fixture is. The TCP tests add a listener on the loopback address that plays the far
// end.
class LineKindsTest : public ::testing::Test {
 protected:
  std::unique_ptr<SerialPort> portOn(const std::string& spec) {
    // Only the first line is under test; /dev/null merely fills the second place, so messages
    // speak of COM1.
    return std::make_unique<SerialPort>(configs, std::array<std::string, 2>{spec, "/dev/null"},
                                        [this](std::string_view text) { messages.emplace_back(text); });
  }
  std::array<PortConfig, 2> configs{};
  std::vector<std::string> messages;
};

// ---- exec: ------------------------------------------------------------------------

TEST_F(LineKindsTest, ExecLineCarriesBytesBothWays) {
  configs[0].flowControl = 0;
  auto port = portOn("exec:cat");
  ASSERT_TRUE(port->openPort());
  const Bytes sent = allByteValues(64);
  ASSERT_TRUE(port->sendBytes(sent));
  // The expected bytes are worked out from what was sent and the flow control setting, so the flag
  // here has to match configs[0].flowControl.
  const Bytes expected = withoutDropped(sent, false);
  EXPECT_TRUE(receive(*port, expected.size()) == expected) << "the pty passes all 8 bits untouched";
  EXPECT_TRUE(messages.empty());
}

TEST_F(LineKindsTest, ExecLineRunsAt9600) {
  portOn("exec:cat")->detectSpeed();
  EXPECT_EQ(configs[0].baudIndex, 13);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LineKindsTest, ExecCommandsFirstWordsWaitForTheFirstCommand) {
  configs[0].flowControl = 0;
  auto port = portOn("exec:stty size; exec cat");
  port->detectSpeed();  // start-up starts the command
  // Gives the shell time to print its size while the port is still closed; otherwise the test
  // would not show that early output is kept.
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(port->openPort());
  EXPECT_EQ(receive(*port, 6), (Bytes{'2', '4', ' ', '8', '0', '\n'}))
      << "the emulated screen's size, said before any command opened the port";

  // Later, what comes while no command has the port open is stale.
  port->closePort();
  ASSERT_TRUE(port->sendByte('x'));  // cat's echo arrives while closed
  // The echo must arrive before the port opens again, or it would count as fresh input and the
  // last check would fail.
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(port->openPort());
  EXPECT_TRUE(receive(*port, 1).empty());
}

TEST_F(LineKindsTest, ExecLineHoldsItsCommandBackWithoutAStopCharacter) {
  char dir[] = "/tmp/varlin-exec-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string heard = std::string(dir) + "/heard";
  // The command floods us, then writes down what it read before our line end.
  auto port = portOn("exec:(yes | head -c 20000) & IFS= read -r line; printf %s \"$line\" > " + heard);
  // The test means something only with flow control on: a stop character sent to the command would
  // be picked up by its read and end up in the file.
  ASSERT_EQ(configs[0].flowControl, 1);
  ASSERT_TRUE(port->openPort());
  // A loaded machine may take a while to start the shell and the flood.
  for (int i = 0; i < 500 && port->waiting() < ReceiveRing::kSize; ++i) std::this_thread::sleep_for(20ms);
  // Leaves time for more of the flood to arrive, so that a ring that lost bytes once full would
  // show up in the count of 20000 below.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(port->waiting(), ReceiveRing::kSize) << "the ring filled up";
  EXPECT_EQ(receive(*port, 20000).size(), 20000u) << "nothing was lost";
  EXPECT_FALSE(port->stopSent());
  ASSERT_TRUE(port->sendByte('\n'));
  for (int i = 0; i < 100 && !std::filesystem::exists(heard); ++i) std::this_thread::sleep_for(20ms);
  // The shell creates the file for the redirection before printf writes to it, so finding the file
  // does not yet mean that its text is there.
  std::this_thread::sleep_for(50ms);
  std::ifstream in(heard);
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(line, "") << "the command was sent something besides its line end";
  std::filesystem::remove_all(dir);
}

TEST_F(LineKindsTest, ExecCommandIsEndedWithThePort) {
  // The exec makes sleep take over the shell's process, so the pid printed by echo is still the
  // one to look for later.
  auto port = portOn("exec:echo $$; exec sleep 1000");
  ASSERT_TRUE(port->openPort());
  std::string said;
  while (said.find('\n') == std::string::npos) {
    const Bytes got = receive(*port, 1);
    ASSERT_EQ(got.size(), 1u) << "the command did not say its pid";
    said.push_back(static_cast<char>(got[0]));
  }
  const pid_t pid = std::stoi(said);
  // Signal 0 is not delivered; the call only tells whether the process exists.
  ASSERT_EQ(kill(pid, 0), 0);
  port.reset();
  // A child that has ended but was not waited for still answers signal 0, so a failure here shows
  // both that it ended and that it was reaped.
  EXPECT_EQ(kill(pid, 0), -1) << "still there after the port went";
  EXPECT_EQ(errno, ESRCH) << "not reaped";
}

TEST_F(LineKindsTest, ExecCommandEndingLosesTheLineUntilReopened) {
  auto port = portOn("exec:printf ok");
  ASSERT_TRUE(port->openPort());
  // Asks for 3 bytes though only 2 come, so the wait runs on past the output and into the end of
  // the command.
  EXPECT_EQ(receive(*port, 3), (Bytes{'o', 'k'}));
  EXPECT_TRUE(port->lineLost());
  EXPECT_EQ(messages, std::vector<std::string>{"\r\n?Lost the line to COM1 (exec:printf ok: the command ended)"});
  EXPECT_FALSE(port->sendByte('x'));

  // A lost line comes back only through closing and opening, which starts the command afresh.
  port->closePort();
  ASSERT_TRUE(port->openPort());
  EXPECT_EQ(receive(*port, 2), (Bytes{'o', 'k'})) << "the command runs again";
}

// ---- tcp: ---------------------------------------------------------------------------

class TcpLineTest : public LineKindsTest {
 protected:
  void SetUp() override {
    listener.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.get(), 4), 0);
    // The port number was left at 0, so the kernel chose a free one at bind; it is read back here
    // to build the address the port connects to.
    socklen_t length = sizeof address;
    getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    spec = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  UniqueFd accept() {
    // Waiting first bounds the test: if no connection comes, the caller gets an empty descriptor
    // instead of hanging in accept4.
    if (!readableWithin(listener.get(), kPatience)) return UniqueFd();
    return UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  UniqueFd listener;
  std::string spec;
};

TEST_F(TcpLineTest, CarriesBytesBothWays) {
  configs[0].flowControl = 0;
  auto port = portOn(spec);
  ASSERT_TRUE(port->openPort());
  UniqueFd peer = accept();
  ASSERT_TRUE(peer);

  const Bytes sent = allByteValues(1024);
  // The peer writes from its own thread because this much data may not fit in the buffers between
  // the two ends, and a writer waiting for room would never let the reading below begin.
  std::thread peerWriter([&] { writeAll(peer.get(), sent); });
  const Bytes expected = withoutDropped(sent, false);
  EXPECT_TRUE(receive(*port, expected.size()) == expected);
  peerWriter.join();

  Bytes heard;
  std::thread peerReader([&] { heard = readUpTo(peer.get(), sent.size()); });
  EXPECT_TRUE(port->sendBytes(sent));
  // The thread fills heard, so it may be compared only after the join.
  peerReader.join();
  EXPECT_TRUE(heard == sent);
  EXPECT_TRUE(messages.empty());
}

TEST_F(TcpLineTest, WhatWasSentArrivesThoughThePortGoesAtOnce) {
  auto port = portOn(spec);
  ASSERT_TRUE(port->openPort());
  UniqueFd peer = accept();
  ASSERT_TRUE(peer);
  const Bytes sent(100000, 'D');
  Bytes heard;
  std::thread peerReader([&] {
    heard = readUpTo(peer.get(), sent.size() + 1);  // +1: until the connection ends
    peer.reset();
  });
  ASSERT_TRUE(port->sendBytes(sent));
  // The port goes while the peer may still be reading. Closing must let the rest of the 100000
  // bytes through rather than discard them.
  port.reset();
  peerReader.join();
  EXPECT_EQ(heard.size(), sent.size());
}

TEST_F(TcpLineTest, PeerClosingLosesTheLineAndOpenPortReconnects) {
  auto port = portOn(spec);
  ASSERT_TRUE(port->openPort());
  {
    // The peer lives only in this block; leaving it closes the connection, which is what loses the
    // line.
    UniqueFd peer = accept();
    ASSERT_TRUE(writeAll(peer.get(), Bytes{'b', 'y', 'e'}));
  }
  EXPECT_EQ(receive(*port, 4), (Bytes{'b', 'y', 'e'}));
  EXPECT_TRUE(port->lineLost());
  EXPECT_EQ(messages, std::vector<std::string>{"\r\n?Lost the line to COM1 (" + spec + " closed the connection)"});

  port->closePort();
  ASSERT_TRUE(port->openPort());
  // The listener has stayed open, so the reopened port shows up as a second connection to accept.
  UniqueFd again = accept();
  ASSERT_TRUE(again);
  ASSERT_TRUE(port->sendByte('!'));
  EXPECT_EQ(readUpTo(again.get(), 1), Bytes{'!'});
}

// ---- Lines that cannot be opened ------------------------------------------------------

TEST_F(LineKindsTest, UnopenableLinesAreReportedWithTheirReason) {
  struct Case {
    std::string spec;
    std::string reason;
  };
  // Each entry fails at another stage: the path is missing, the file opens but is no tty, nobody
  // answers at the address, or the text has no port part.
  const Case cases[] = {
      {"/nonexistent/ttyS9", "No such file or directory"},
      {"/dev/null", "not a serial device"},
      {"tcp:127.0.0.1:1", "Connection refused"},
      {"tcp:no-port", "expected tcp:HOST:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    messages.clear();
    auto port = portOn(c.spec);
    EXPECT_FALSE(port->openPort());
    EXPECT_FALSE(port->sendByte('x'));
    ASSERT_FALSE(messages.empty());
    // Only the first message is compared, so a further one from the sendByte attempt does not
    // matter.
    EXPECT_EQ(messages[0], "\r\n?Unable to open COM1 line " + c.spec + " (" + c.reason + ")");
  }
}

}  // namespace
}  // namespace varlin
