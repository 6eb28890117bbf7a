// The driver's rules, run against a scripted line whose far end the test
// plays as the host.

#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial_speed_table.h"
#include "serial_scripted_line.h"
#include "serial_test_support.h"

namespace varlin {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { port = makePort({"scripted:1", "scripted:2"}); }

  std::unique_ptr<SerialPort> makePort(std::array<std::string, 2> specs) {
    return std::make_unique<SerialPort>(
        configs, std::move(specs), [this](std::string_view text) { messages.emplace_back(text); },
        [this](const std::string& spec, std::string& error) -> std::unique_ptr<SerialLine> {
          openedSpecs.push_back(spec);
          if (failOpen) {
            error = "No such device";
            return nullptr;
          }
          int ends[2];
          if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
          fcntl(ends[0], F_SETFL, O_NONBLOCK);
          if (socketBuffer > 0) {
            for (const int end : ends) {
              setsockopt(end, SOL_SOCKET, SO_SNDBUF, &socketBuffer, sizeof socketBuffer);
              setsockopt(end, SOL_SOCKET, SO_RCVBUF, &socketBuffer, sizeof socketBuffer);
            }
          }
          host.reset(ends[1]);
          writeAll(host.get(), banner);
          return std::make_unique<ScriptedLine>(UniqueFd(ends[0]), record);
        });
  }

  bool hostSends(const Bytes& bytes) { return writeAll(host.get(), bytes); }
  Bytes hostHears(std::size_t count) { return readUpTo(host.get(), count); }
  bool hostHearsNothingFor(std::chrono::milliseconds wait) { return !readableWithin(host.get(), wait); }
  bool wakeReadable(std::chrono::milliseconds wait = 0ms) { return readableWithin(port->wakeFd(), wait); }

  std::array<PortConfig, 2> configs{};
  std::vector<std::string> messages;
  std::vector<std::string> openedSpecs;
  std::shared_ptr<LineRecord> record = std::make_shared<LineRecord>();
  bool failOpen = false;
  int socketBuffer = 0;  // the line's kernel buffers, when not the default
  Bytes banner;  // what the host says as soon as the line opens
  Bytes hostHeard;
  UniqueFd host;
  std::unique_ptr<SerialPort> port;  // last: goes before the host end
};

// ---- The receive handler ------------------------------------------------------

struct ReceiveCase {
  const char* name;
  std::uint8_t flowControl;
  std::uint8_t parity;
  Bytes sent;  // ends with 'z', which always comes through
  Bytes delivered;
  bool stoppedAfter;
};

TEST_F(SerialPortTest, ReceiveHandlerRules) {
  const ReceiveCase cases[] = {
      {"NUL and DEL dropped, 8-bit bytes kept", 0, kParityNone, {0x00, 'a', 0x7F, 0x80, 0xFF, 'z'}, {'a', 0x80, 0xFF, 'z'}, false},
      {"the same with flow control on", 1, kParityNone, {0x00, 0x7F, 0x80, 0xFF, 'z'}, {0x80, 0xFF, 'z'}, false},
      {"XOFF and XON consumed with flow on", 1, kParityNone, {'a', 0x13, 'b', 0x11, 'z'}, {'a', 'b', 'z'}, false},
      {"XOFF left standing stops output", 1, kParityNone, {'a', 0x13, 'z'}, {'a', 'z'}, true},
      {"XOFF and XON are data with flow off", 0, kParityNone, {0x13, 0x11, 0x13, 'z'}, {0x13, 0x11, 0x13, 'z'}, false},
      {"MARK parity XOFF 0x93 is data", 1, kParityMark, {0x93, 0x91, 'z'}, {0x93, 0x91, 'z'}, false},
  };
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    configs[0].flowControl = c.flowControl;
    configs[0].parity = c.parity;
    ASSERT_TRUE(port->openPort());
    ASSERT_TRUE(hostSends(c.sent));
    EXPECT_EQ(receive(*port, c.delivered.size()), c.delivered);
    EXPECT_FALSE(port->receiveByte().has_value());
    EXPECT_EQ(port->stopReceived(), c.stoppedAfter);
    port->closePort();
    // Start the next case with output flowing.
    if (port->stopReceived()) {
      ASSERT_TRUE(port->openPort());
      ASSERT_TRUE(hostSends({0x11, 'z'}));
      ASSERT_EQ(receive(*port, 1), Bytes{'z'});
      port->closePort();
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SerialPortTest, StopCharacterAboveHighWaterAndOneResume) {
  ASSERT_TRUE(port->openPort());
  // A single write arrives in a single read, so the counts are exact.
  ASSERT_TRUE(hostSends(Bytes(SerialPort::kHighWater, 'x')));
  EXPECT_TRUE(hostHearsNothingFor(150ms)) << "no stop at 1536 waiting";
  ASSERT_TRUE(hostSends({'y'}));
  EXPECT_EQ(hostHears(1), Bytes{0x13}) << "stop once 1537 wait";
  EXPECT_EQ(port->waiting(), SerialPort::kHighWater + 1);
  EXPECT_TRUE(port->stopSent());

  ASSERT_TRUE(hostSends(Bytes(63, 'w')));
  EXPECT_TRUE(hostHearsNothingFor(200ms)) << "only one stop while above the mark";
  ASSERT_EQ(port->waiting(), 1600u);

  // 1600 waiting: the calls that find 1600..1536 send nothing; the one that
  // finds 1535 sends the resume character.
  for (int taken = 0; taken < 65; ++taken) ASSERT_TRUE(port->receiveByte().has_value());
  EXPECT_TRUE(hostHearsNothingFor(50ms));
  ASSERT_TRUE(port->receiveByte().has_value());
  EXPECT_EQ(hostHears(1), Bytes{0x11});
  EXPECT_FALSE(port->stopSent());
  while (port->receiveByte()) {
  }
  EXPECT_TRUE(hostHearsNothingFor(100ms)) << "one resume only";
}

// The consumer takes the whole burst between the reader's store and its
// stop character: it looked for a stop to answer before there was one, and
// nothing more comes to wake it while the host, stopped, holds the end of
// its output. The step between store and stop is held open here until the
// burst has been taken, so the order is forced rather than hoped for.
TEST_F(SerialPortTest, BurstTakenBeforeItsStopIsFollowedByTheResume) {
  std::mutex mutex;
  std::condition_variable changed;
  bool storedAboveMark = false;
  bool taken = false;
  port->setReaderAfterStore([&] {
    std::unique_lock lock(mutex);
    if (taken || port->waiting() <= SerialPort::kHighWater) return;
    storedAboveMark = true;
    changed.notify_all();
    changed.wait(lock, [&] { return taken; });
  });
  ASSERT_TRUE(port->openPort());
  const Bytes burst(SerialPort::kHighWater + 200, 'x');
  ASSERT_TRUE(hostSends(burst));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return storedAboveMark; }));
  }
  EXPECT_EQ(receive(*port, burst.size()), burst);
  // The stop is normally not out yet here (the order this test forces).
  // On a loaded machine it has been seen out already; the consumer's taking
  // then sent the resume, and what follows holds as well.
  {
    std::lock_guard lock(mutex);
    taken = true;
  }
  changed.notify_all();

  // No more is taken: the resume must come of itself.
  EXPECT_EQ(hostHears(2), (Bytes{0x13, 0x11}));
  EXPECT_FALSE(port->stopSent());
  // A host that honours the stop sends its last line only after the resume.
  const Bytes last{'\r', '\n', 'D', 'O', 'N', 'E', '\r', '\n'};
  ASSERT_TRUE(hostSends(last));
  EXPECT_EQ(receive(*port, last.size()), last);
  EXPECT_TRUE(hostHearsNothingFor(100ms));
  port->closePort();
  port->setReaderAfterStore(nullptr);
}

TEST_F(SerialPortTest, FullRingLeavesBytesOnTheLineAndLosesNone) {
  configs[0].flowControl = 0;
  ASSERT_TRUE(port->openPort());
  // Long enough for the ring to fill and empty many times over, in writes
  // that do not match its size.
  Bytes sent;
  for (int i = 0; i < (2 << 20); ++i) sent.push_back(static_cast<std::uint8_t>('A' + i % 26));
  std::thread hostThread([&] {
    for (std::size_t at = 0; at < sent.size(); at += 1000)
      writeAll(host.get(), sent.data() + at, std::min<std::size_t>(1000, sent.size() - at));
  });
  ASSERT_TRUE(wakeReadable(kPatience));
  EXPECT_LE(port->waiting(), ReceiveRing::kSize);
  EXPECT_TRUE(receive(*port, sent.size()) == sent);
  hostThread.join();
  EXPECT_EQ(port->overflowCount(), 0u);
}

TEST_F(SerialPortTest, OpeningAnOpenPortKeepsTheRing) {
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(hostSends({'A'}));
  ASSERT_TRUE(wakeReadable(kPatience));
  EXPECT_TRUE(port->openPort());
  EXPECT_EQ(port->receiveByte(), std::optional<std::uint8_t>('A'));

  // A real opening empties it.
  ASSERT_TRUE(hostSends({'B'}));
  ASSERT_TRUE(wakeReadable(kPatience));
  port->closePort();
  ASSERT_TRUE(port->openPort());
  EXPECT_FALSE(port->receiveByte().has_value());
}

TEST_F(SerialPortTest, BytesSentWhileClosedAreNotDelivered) {
  ASSERT_TRUE(port->openPort());
  port->closePort();
  ASSERT_TRUE(hostSends({'x', 0x13}));
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(hostSends({'y'}));
  EXPECT_EQ(receive(*port, 1), Bytes{'y'});
  EXPECT_FALSE(port->stopReceived());
}

TEST_F(SerialPortTest, WhatANewLineSaysFirstIsDelivered) {
  banner = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(port->openPort());
  EXPECT_EQ(receive(*port, 5), banner);
}

TEST_F(SerialPortTest, WakeFdFollowsTheRing) {
  ASSERT_TRUE(port->openPort());
  EXPECT_FALSE(wakeReadable());
  ASSERT_TRUE(hostSends({'a', 'b'}));
  ASSERT_TRUE(wakeReadable(kPatience));
  EXPECT_EQ(receive(*port, 2), (Bytes{'a', 'b'}));
  EXPECT_FALSE(wakeReadable());

  ASSERT_TRUE(hostSends({'c'}));
  ASSERT_TRUE(wakeReadable(kPatience));
  port->purgeInput();
  EXPECT_FALSE(wakeReadable());
  EXPECT_FALSE(port->receiveByte().has_value());
}

// ---- A claimed line: the main thread reads -------------------------------------

TEST_F(SerialPortTest, ClaimedLineKeepsTheHandlerRules) {
  configs[0].flowControl = 1;
  ASSERT_TRUE(port->openPort());
  port->claimLine();
  ASSERT_TRUE(port->lineClaimed());
  ASSERT_TRUE(hostSends({0x00, 'a', 0x7F, 0x13, 0x80, 'b', 'z'}));
  EXPECT_EQ(receiveClaimed(*port, 4), (Bytes{'a', 0x80, 'b', 'z'}));
  EXPECT_TRUE(port->stopReceived());
  ASSERT_TRUE(hostSends({0x11, 'y'}));
  EXPECT_EQ(receiveClaimed(*port, 1), Bytes{'y'});
  EXPECT_FALSE(port->stopReceived());
  EXPECT_FALSE(wakeReadable()) << "nobody waits on the wake-up while claimed";
  EXPECT_TRUE(messages.empty());
}

// The hand-over both ways loses nothing and keeps the order: what the
// reader took before it stood aside waits in the ring, and what comes after
// the claim ends wakes a caller that waits on wakeFd (as CONNECT does).
TEST_F(SerialPortTest, ClaimAndReturnOfTheLineLoseNothing) {
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(hostSends({'a', 'b'}));
  ASSERT_TRUE(wakeReadable(kPatience));
  port->claimLine();
  ASSERT_TRUE(hostSends({'c', 'd'}));
  EXPECT_EQ(receiveClaimed(*port, 4), (Bytes{'a', 'b', 'c', 'd'}));

  ASSERT_TRUE(hostSends({'e'}));
  ASSERT_TRUE(readableWithin(port->inputFd(), kPatience));
  EXPECT_TRUE(port->openPort()) << "opening the open port ends the claim";
  EXPECT_FALSE(port->lineClaimed());
  EXPECT_EQ(port->inputFd(), port->wakeFd());
  EXPECT_EQ(receive(*port, 1), Bytes{'e'}) << "the reader delivers what waited in the kernel";
  ASSERT_TRUE(hostSends({'f'}));
  EXPECT_EQ(receive(*port, 1), Bytes{'f'});

  port->claimLine();
  port->closePort();
  EXPECT_FALSE(port->lineClaimed());
}

TEST_F(SerialPortTest, PurgeOnAClaimedLineDropsWhatTheKernelHolds) {
  ASSERT_TRUE(port->openPort());
  port->claimLine();
  ASSERT_TRUE(hostSends({'o', 'l', 'd'}));
  ASSERT_TRUE(readableWithin(port->inputFd(), kPatience));
  port->purgeInput();
  EXPECT_FALSE(port->receiveByte().has_value());
  ASSERT_TRUE(hostSends({'n'}));
  EXPECT_EQ(receiveClaimed(*port, 2, 200ms), Bytes{'n'});
}

// Having found the line empty a moment ago stands for the purge's read
// only while no character can have come since: later, or on a line without
// a speed (a connection) at any time, the kernel is read.
TEST_F(SerialPortTest, PurgeAfterTheLineWasFoundEmptyStillDropsWhatCame) {
  struct Case {
    const char* name;
    std::optional<unsigned> speed;
    std::chrono::milliseconds pause;
  };
  const Case cases[] = {
      {"many characters' time later at 9600 bit/s", 9600, 30ms},
      {"at once on a line without a speed", std::nullopt, 0ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record->speed = c.speed;
    port = makePort({"scripted:1", "scripted:2"});
    ASSERT_TRUE(port->openPort());
    port->claimLine();
    ASSERT_TRUE(hostSends({'a'}));
    ASSERT_EQ(receiveClaimed(*port, 1), Bytes{'a'});
    std::this_thread::sleep_for(c.pause);
    ASSERT_TRUE(hostSends({'o', 'l', 'd'}));
    ASSERT_TRUE(readableWithin(port->inputFd(), kPatience));
    port->purgeInput();
    ASSERT_TRUE(hostSends({'n'}));
    EXPECT_EQ(receiveClaimed(*port, 2, 200ms), Bytes{'n'});
  }
}

// A character's time is 10 bits at the line's speed, exact enough at any
// speed a line runs at: at 12 Mbit/s it is still a time, not nothing (which
// would make the line unpaced, as a connection is).
TEST_F(SerialPortTest, CharacterTimeHoldsUpToTheFastestLine) {
  using std::chrono::nanoseconds;
  struct Case {
    unsigned speed;
    nanoseconds characterTime;
  };
  for (const Case& c : {Case{9600, nanoseconds(1'041'666)}, Case{115200, nanoseconds(86'805)},
                        Case{250000, nanoseconds(40'000)}, Case{4'000'000, nanoseconds(2'500)},
                        Case{12'000'000, nanoseconds(833)}}) {
    SCOPED_TRACE(c.speed);
    record->speed = c.speed;
    port = makePort({"scripted:1", "scripted:2"});
    ASSERT_TRUE(port->openPort());
    port->claimLine();
    EXPECT_TRUE(port->linePaced());
    EXPECT_EQ(port->characterTime(), c.characterTime);
    EXPECT_EQ(port->arrivalBound(9024), 2 * 9024 * c.characterTime + std::chrono::milliseconds(20));
  }
}

// Nobody else reads a claimed line, so the sender itself watches for the
// host's XON while it holds, and sees an XOFF that comes before it sends.
TEST_F(SerialPortTest, HostXoffOnAClaimedLineHoldsOutputUntilXon) {
  ASSERT_TRUE(port->openPort());
  port->claimLine();
  ASSERT_TRUE(hostSends({0x13, 'z'}));
  ASSERT_TRUE(readableWithin(port->inputFd(), kPatience));
  port->purgeInput();
  ASSERT_TRUE(port->stopReceived());

  bool heardWhileHeld = true;
  Bytes heardAfter;
  std::thread hostThread([&] {
    heardWhileHeld = !hostHearsNothingFor(150ms);
    hostSends({0x11, 'k'});
    heardAfter = hostHears(2);
  });
  const auto start = std::chrono::steady_clock::now();
  const Bytes run{'o', 'k'};
  EXPECT_TRUE(port->sendBytes(run));
  const auto held = std::chrono::steady_clock::now() - start;
  hostThread.join();
  EXPECT_FALSE(heardWhileHeld);
  EXPECT_LT(held, 400ms) << "the XON ended the hold, not the bound";
  EXPECT_EQ(heardAfter, run);
  EXPECT_EQ(receiveClaimed(*port, 1), Bytes{'k'}) << "data read during the hold is kept";
}

// On a claimed line our stop character speaks only when this side falls
// behind: a read past the ring's mark that is taken at once asks nothing;
// reads left untaken until they come as near the top of the claimed
// buffer stop the host, and taking them resumes it.
TEST_F(SerialPortTest, StopCharacterOnAClaimedLineWhenItsReadsAreNotTaken) {
  ASSERT_TRUE(port->openPort());
  port->claimLine();
  // A single write arrives in a single read, so the counts are exact.
  ASSERT_TRUE(hostSends(Bytes(SerialPort::kHighWater + 1, 'x')));
  ASSERT_TRUE(readableWithin(port->inputFd(), kPatience));
  port->pullLine();
  EXPECT_EQ(port->waiting(), SerialPort::kHighWater + 1);
  EXPECT_FALSE(port->stopSent());
  EXPECT_EQ(receiveClaimed(*port, SerialPort::kHighWater + 1).size(), SerialPort::kHighWater + 1);
  EXPECT_TRUE(hostHearsNothingFor(50ms));

  const Bytes piece(1024, 'y');
  std::size_t sent = 0;
  while (sent <= ClaimedDelivery::kHighWater) {
    ASSERT_TRUE(hostSends(piece));
    sent += piece.size();
    while (port->waiting() < sent) {
      ASSERT_TRUE(readableWithin(port->inputFd(), kPatience));
      port->pullLine();
    }
    if (sent <= ClaimedDelivery::kHighWater) {
      ASSERT_FALSE(port->stopSent()) << sent << " bytes not taken";
    }
  }
  EXPECT_EQ(hostHears(1), Bytes{0x13});
  EXPECT_EQ(receiveClaimed(*port, sent), Bytes(sent, 'y'));
  EXPECT_EQ(hostHears(1), Bytes{0x11});
  EXPECT_FALSE(port->stopSent());
  EXPECT_EQ(port->overflowCount(), 0u);
}

// What a claimed line read and the caller left goes to the ring when the
// claim ends, behind what the ring held, for whoever reads next.
TEST_F(SerialPortTest, WhatAClaimLeftIsReadAfterIt) {
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(hostSends({'a', 'b'}));
  ASSERT_TRUE(wakeReadable(kPatience));
  port->claimLine();
  ASSERT_TRUE(hostSends({'c', 'd', 'e'}));
  ASSERT_TRUE(readableWithin(port->inputFd(), kPatience));
  port->pullLine();
  EXPECT_EQ(port->waiting(), 5u);
  EXPECT_EQ(port->receiveByte(), std::optional<std::uint8_t>('a'));
  EXPECT_EQ(port->receiveByte(), std::optional<std::uint8_t>('b'));
  EXPECT_EQ(port->receiveByte(), std::optional<std::uint8_t>('c'));
  ASSERT_TRUE(port->openPort());  // opening again ends the claim
  EXPECT_FALSE(port->lineClaimed());
  EXPECT_EQ(receive(*port, 2), (Bytes{'d', 'e'}));
}

TEST_F(SerialPortTest, LossOnAClaimedLineIsReportedOnce) {
  ASSERT_TRUE(port->openPort());
  port->claimLine();
  ASSERT_TRUE(hostSends({'a'}));
  host.reset();
  EXPECT_EQ(receiveClaimed(*port, 2), Bytes{'a'}) << "what came before the loss";
  EXPECT_TRUE(port->lineLost());
  EXPECT_FALSE(port->receiveByte().has_value());
  EXPECT_FALSE(port->sendByte('x'));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "\r\n?Lost the line to COM1 (scripted: closed)");

  port->closePort();
  ASSERT_TRUE(port->openPort());
  port->claimLine();
  ASSERT_TRUE(hostSends({'b'}));
  EXPECT_EQ(receiveClaimed(*port, 1), Bytes{'b'});
}

// ---- The send side ---------------------------------------------------------------

TEST_F(SerialPortTest, ParityOnOutput) {
  struct Case {
    std::uint8_t parity;
    std::uint8_t in;
    std::uint8_t out;
  };
  const Case cases[] = {
      {kParityNone, 0xC1, 0xC1}, {kParityEven, 0x41, 0x41}, {kParityEven, 0x43, 0xC3},
      {kParityEven, 0xC1, 0x41}, {kParityOdd, 0x41, 0xC1},  {kParityOdd, 0x43, 0x43},
      {kParityOdd, 0xC3, 0x43},  {kParityMark, 0x41, 0xC1}, {kParityMark, 0xC1, 0xC1},
      {kParitySpace, 0xC1, 0x41}, {kParitySpace, 0x41, 0x41}, {7, 0xC1, 0x41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "parity " << int(c.parity) << " byte " << int(c.in));
    configs[0].parity = c.parity;
    EXPECT_EQ(port->applyParity(c.in), c.out);
    ASSERT_TRUE(port->sendByte(c.in));
    const Bytes run{c.in, c.in, c.in};
    ASSERT_TRUE(port->sendBytes(run));
    EXPECT_EQ(hostHears(4), Bytes(4, c.out));
  }
}

TEST_F(SerialPortTest, HostXoffHoldsOutputUntilXon) {
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(hostSends({0x13, 'z'}));
  ASSERT_EQ(receive(*port, 1), Bytes{'z'});
  ASSERT_TRUE(port->stopReceived());

  bool heardWhileHeld = true;
  Bytes heardAfter;
  std::thread hostThread([&] {
    heardWhileHeld = !hostHearsNothingFor(150ms);
    hostSends({0x11});
    heardAfter = hostHears(2);
  });
  const Bytes run{'o', 'k'};
  EXPECT_TRUE(port->sendBytes(run));
  hostThread.join();
  EXPECT_FALSE(heardWhileHeld);
  EXPECT_EQ(heardAfter, run);
  EXPECT_FALSE(port->stopReceived());
}

TEST_F(SerialPortTest, HostXoffWithoutXonReleasesAfterTheBound) {
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(hostSends({0x13, 'z'}));
  ASSERT_EQ(receive(*port, 1), Bytes{'z'});

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(port->sendByte('y'));
  const auto held = std::chrono::steady_clock::now() - start;
  EXPECT_GE(held, 400ms) << "it waited for the host";
  EXPECT_EQ(hostHears(1), Bytes{'y'});
  EXPECT_FALSE(port->stopReceived()) << "and then went on as though XON had come";

  const auto again = std::chrono::steady_clock::now();
  EXPECT_TRUE(port->sendByte('w'));
  EXPECT_LT(std::chrono::steady_clock::now() - again, 400ms);
  EXPECT_EQ(hostHears(1), Bytes{'w'});
}

TEST_F(SerialPortTest, XoffDoesNotHoldOutputWithFlowControlOff) {
  configs[0].flowControl = 0;
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(hostSends({0x13}));
  ASSERT_EQ(receive(*port, 1), Bytes{0x13});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(port->sendByte('y'));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
  EXPECT_EQ(hostHears(1), Bytes{'y'});
}

TEST_F(SerialPortTest, LineThatTakesNothingFailsTheSend) {
  // Small buffers at a fast speed: what the kernel took leaves soon, so the
  // bound after it runs out soon too.
  socketBuffer = 4096;
  record->speed = 115200;
  port = makePort({"scripted:1", "scripted:2"});
  ASSERT_TRUE(port->openPort());
  // The host never reads: once the socket buffers are full nothing moves.
  const Bytes lots(4 << 20, 'q');
  EXPECT_FALSE(port->sendBytes(lots));
  EXPECT_FALSE(port->lineLost());
  EXPECT_TRUE(messages.empty());
}

TEST_F(SerialPortTest, SlowLineWithItsBufferFullIsBusyNotDead) {
  // At 9600 bit/s what fills the kernel's buffer takes seconds to leave;
  // the host reads only after twice the transmit bound.
  socketBuffer = 4096;
  record->speed = 9600;
  port = makePort({"scripted:1", "scripted:2"});
  ASSERT_TRUE(port->openPort());
  const Bytes packets(32 * 1024, 'w');
  std::thread host_reader([this] {
    std::this_thread::sleep_for(2 * SerialPort::kTransmitBound);
    hostHeard = hostHears(32 * 1024);
  });
  EXPECT_TRUE(port->sendBytes(packets));
  host_reader.join();
  EXPECT_EQ(hostHeard.size(), packets.size());
}

TEST_F(SerialPortTest, BreakAndDrainReachTheLine) {
  ASSERT_TRUE(port->openPort());
  EXPECT_TRUE(port->sendBreak());
  EXPECT_EQ(record->breaks, 1);
  const int drainsBefore = record->drains;
  port->closePort();
  EXPECT_GT(record->drains, drainsBefore);
}

// ---- Opening and losing the line -----------------------------------------------

TEST_F(SerialPortTest, LineThatCannotOpenIsReportedAndFails) {
  failOpen = true;
  EXPECT_FALSE(port->openPort());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "\r\n?Unable to open COM1 line scripted:1 (No such device)");
  EXPECT_FALSE(port->isOpen());

  failOpen = false;
  EXPECT_TRUE(port->openPort()) << "a later command may open it";
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(SerialPortTest, LossIsReportedOnceAndTheLineReopens) {
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(hostSends({'a', 'b'}));
  ASSERT_EQ(receive(*port, 2), (Bytes{'a', 'b'}));
  host.reset();

  EXPECT_TRUE(wakeReadable(kPatience)) << "the loss wakes a waiting reader";
  EXPECT_FALSE(port->receiveByte().has_value());
  EXPECT_TRUE(port->lineLost());
  EXPECT_FALSE(port->sendByte('x'));
  EXPECT_FALSE(port->sendBreak());
  EXPECT_FALSE(port->receiveByte().has_value());
  EXPECT_FALSE(wakeReadable()) << "nothing left to wake for once reported";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "\r\n?Lost the line to COM1 (scripted: closed)");

  port->closePort();
  ASSERT_TRUE(port->openPort());
  EXPECT_FALSE(port->lineLost());
  EXPECT_EQ(openedSpecs.size(), 2u);
  ASSERT_TRUE(hostSends({'c'}));
  EXPECT_EQ(receive(*port, 1), Bytes{'c'});
  EXPECT_TRUE(port->sendByte('d'));
  EXPECT_EQ(hostHears(1), Bytes{'d'});
}

TEST_F(SerialPortTest, LossFoundBySendingIsReportedOnce) {
  ASSERT_TRUE(port->openPort());
  host.reset();
  EXPECT_FALSE(port->sendByte('x'));
  EXPECT_FALSE(port->receiveByte().has_value());
  EXPECT_FALSE(port->sendByte('y'));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("\r\n?Lost the line to COM1 (scripted: ")) << messages[0];
}

TEST_F(SerialPortTest, LineLostWhileClosedIsOpenedAgainByOpenPort) {
  ASSERT_TRUE(port->openPort());
  port->closePort();
  host.reset();
  ASSERT_TRUE(port->openPort());
  EXPECT_EQ(openedSpecs.size(), 2u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("\r\n?Lost the line to COM1")) << messages[0];
  ASSERT_TRUE(hostSends({'n'}));
  EXPECT_EQ(receive(*port, 1), Bytes{'n'});
}

// A device that comes back: the port's line is a file of our own, which
// the waiting finds; the opener plays the device.
class AwaitedLineTest : public SerialPortTest {
 protected:
  void SetUp() override {
    char name[] = "/tmp/awaited-line-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    device = dir + "/ttyUSB0";
    plugIn();
    record->comesBack = true;
    port = makePort({device, "scripted:2"});
  }
  void TearDown() override {
    port.reset();
    std::filesystem::remove_all(dir);
  }
  void plugIn() { std::ofstream(device) << ""; }
  void pullOut() {
    std::filesystem::remove(device);
    host.reset();
  }
  // The loss as the terminal finds it: the wake, then the ring empty.
  void findLoss() {
    ASSERT_TRUE(wakeReadable(kPatience));
    EXPECT_FALSE(port->receiveByte().has_value());
  }

  std::string dir, device;
};

TEST_F(AwaitedLineTest, ADeviceThatComesBackIsOpenedAndSetUpAgain) {
  configs[0].baudIndex = 8;  // 1200 bit/s, set by the user before the loss
  ASSERT_TRUE(port->openPort());
  pullOut();
  findLoss();
  ASSERT_TRUE(port->lineMayReturn());
  messages.clear();
  LineReturn& awaited = port->awaitReturn();
  EXPECT_TRUE(port->lineLost()) << "still lost while it is waited for";
  EXPECT_FALSE(wakeReadable()) << "the loss does not wake the wait again";

  EXPECT_FALSE(port->reopenLine()) << "not there yet";
  EXPECT_EQ(openedSpecs.size(), 1u);
  EXPECT_FALSE(awaited.due()) << "the next look waits";
  // Nothing that needs the line within a stream opens it meanwhile.
  EXPECT_FALSE(port->sendByte('x'));
  EXPECT_EQ(port->queueBytes(Bytes{'y'}), 0u);
  EXPECT_FALSE(port->sendBreak());
  EXPECT_EQ(openedSpecs.size(), 1u);

  record->speedsSet.clear();
  plugIn();
  ASSERT_TRUE(port->reopenLine());
  EXPECT_EQ(openedSpecs, (std::vector<std::string>{device, device}));
  EXPECT_FALSE(port->lineLost());
  EXPECT_TRUE(port->isOpen());
  EXPECT_EQ(record->speedsSet, std::vector<unsigned>{1200}) << "the record's speed, not the device's own";
  EXPECT_TRUE(messages.empty()) << messages.front();

  ASSERT_TRUE(hostSends({'b', 'a', 'c', 'k'}));
  EXPECT_EQ(receive(*port, 4), (Bytes{'b', 'a', 'c', 'k'}));
  EXPECT_TRUE(port->sendByte('k'));
  EXPECT_EQ(hostHears(1), Bytes{'k'});
}

TEST_F(AwaitedLineTest, ADeviceThatCannotBeOpenedYetIsTriedWithoutAWord) {
  ASSERT_TRUE(port->openPort());
  pullOut();
  findLoss();
  messages.clear();
  port->awaitReturn();
  plugIn();
  failOpen = true;  // its node there before its permissions
  EXPECT_FALSE(port->reopenLine());
  EXPECT_TRUE(port->lineLost());
  EXPECT_TRUE(messages.empty());
  failOpen = false;
  EXPECT_TRUE(port->reopenLine());
}

TEST_F(AwaitedLineTest, LeavingTheWaitLeavesTheLineToTheNextCommand) {
  ASSERT_TRUE(port->openPort());
  pullOut();
  findLoss();
  messages.clear();
  port->awaitReturn();
  port->closePort();
  EXPECT_FALSE(port->lineLost());
  EXPECT_FALSE(port->reopenLine()) << "nothing is awaited any more";
  // The next command opens it as any command does, and says so if it cannot.
  failOpen = true;
  EXPECT_FALSE(port->openPort());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("\r\n?Unable to open COM1 line " + device)) << messages[0];
}

TEST_F(AwaitedLineTest, ALineThatCannotComeBackIsLostForGood) {
  record->comesBack = false;  // a command's line: its command has ended
  ASSERT_TRUE(port->openPort());
  host.reset();
  findLoss();
  EXPECT_TRUE(port->lineLost());
  EXPECT_FALSE(port->lineMayReturn());
}

TEST_F(SerialPortTest, EachPortHasItsRecordAndLine) {
  configs[1].parity = kParityMark;
  port->selectPort(false);
  EXPECT_EQ(&port->current(), &configs[1]);
  ASSERT_TRUE(port->openPort());
  EXPECT_EQ(openedSpecs, std::vector<std::string>{"scripted:2"});
  ASSERT_TRUE(port->sendByte('A'));
  EXPECT_EQ(hostHears(1), Bytes{0xC1});

  port->selectPort(true);
  EXPECT_FALSE(port->isOpen()) << "switching ports closes the open one";
  EXPECT_EQ(&port->current(), &configs[0]);
}

// ---- Speeds ------------------------------------------------------------------------

TEST_F(SerialPortTest, SetSpeedProgramsImplementedSpeeds) {
  for (std::uint16_t index = 0; index < kSpeedTable.size(); ++index) {
    if (!kSpeedTable[index].implemented) continue;
    SCOPED_TRACE(kSpeedTable[index].text);
    configs[0].baudIndex = index;
    EXPECT_TRUE(port->setSpeed(kBaudUnknown));
    EXPECT_EQ(record->speed, kSpeedTable[index].bitsPerSecond);
    EXPECT_EQ(configs[0].baudIndex, index);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SerialPortTest, SpeedsOfTheirOwnReachTheLine) {
  for (const unsigned speed : {50u, 74880u, 250000u, 12'000'000u}) {
    SCOPED_TRACE(speed);
    configs[0].baudIndex = kBaudOther;
    configs[0].otherSpeed = speed;
    EXPECT_TRUE(port->setSpeed(13));
    EXPECT_EQ(record->speed, speed);
    EXPECT_EQ(configs[0].baudIndex, kBaudOther);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SerialPortTest, UnimplementedSpeedKeepsThePrevious) {
  struct Bad {
    std::uint16_t index;
    std::uint32_t other;
  };
  // 45.5, past the table, unknown, and speeds of their own out of range.
  const Bad bad[] = {{0, 0},          {std::uint16_t(kSpeedTable.size()), 0}, {kBaudUnknown, 0},
                     {kBaudOther, 0}, {kBaudOther, 49},                       {kBaudOther, 12'000'001}};
  for (const auto& [previous, previousOther] : {std::pair<std::uint16_t, std::uint32_t>{13, 0},
                                                {kBaudOther, 250000}}) {
    configs[0].baudIndex = previous;
    configs[0].otherSpeed = previousOther;
    ASSERT_TRUE(port->setSpeed(kBaudUnknown));
    const std::size_t programmed = record->speedsSet.size();
    const std::optional<unsigned> speed = record->speed;
    for (const Bad& b : bad) {
      SCOPED_TRACE(std::to_string(b.index) + " " + std::to_string(b.other));
      messages.clear();
      configs[0].baudIndex = b.index;
      configs[0].otherSpeed = b.other;
      EXPECT_FALSE(port->setSpeed(previous, previousOther));
      EXPECT_EQ(configs[0].baudIndex, previous);
      EXPECT_EQ(configs[0].otherSpeed, previousOther);
      EXPECT_EQ(messages, std::vector<std::string>{"\r\nUnimplemented baud rate"});
    }
    EXPECT_EQ(record->speedsSet.size(), programmed) << "the line is not touched";
    EXPECT_EQ(record->speed, speed);
  }
}

TEST_F(SerialPortTest, SpeedTheLineRefusesKeepsThePrevious) {
  record->refuseSpeed = true;
  configs[0].baudIndex = 10;
  EXPECT_FALSE(port->setSpeed(8));
  EXPECT_EQ(configs[0].baudIndex, 8);
  configs[0].baudIndex = kBaudOther;
  configs[0].otherSpeed = 3'333'333;
  EXPECT_FALSE(port->setSpeed(kBaudOther, 250000));
  EXPECT_EQ(configs[0].baudIndex, kBaudOther);
  EXPECT_EQ(configs[0].otherSpeed, 250000u);
  EXPECT_EQ(messages, std::vector<std::string>(2, "\r\nUnimplemented baud rate"));
}

TEST_F(SerialPortTest, SpeedSetWhileTheLineIsAbsentIsAppliedWhenItOpens) {
  failOpen = true;
  configs[0].baudIndex = 8;
  EXPECT_FALSE(port->setSpeed(kBaudUnknown));
  EXPECT_EQ(configs[0].baudIndex, 8);
  failOpen = false;
  ASSERT_TRUE(port->openPort());
  EXPECT_EQ(record->speed, 1200u);
}

TEST_F(SerialPortTest, DetectSpeedMapsTheLineSpeedToTheTable) {
  struct Case {
    std::optional<unsigned> lineSpeed;
    std::uint16_t index;  // kBaudUnknown: the warning
    std::uint32_t other = 0;
  };
  const Case cases[] = {{1200, 8},      {9600, 13},       {134, 4},
                        {2000, 10},     {50, 1},          {19200, 14},
                        {38400, 15},    {57600, 16},      {115200, 17},
                        {4000000, 30},  {250000, kBaudOther, 250000},
                        {12'000'000, kBaudOther, 12'000'000},
                        {12'000'001, kBaudUnknown}, {49, kBaudUnknown},
                        {0, kBaudUnknown}, {std::nullopt, kBaudUnknown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineSpeed ? int(*c.lineSpeed) : -1);
    configs[0].baudIndex = kBaudUnknown;
    configs[0].otherSpeed = 0;
    messages.clear();
    record->speed = c.lineSpeed;
    port->detectSpeed();
    EXPECT_EQ(configs[0].baudIndex, c.index);
    EXPECT_EQ(configs[0].otherSpeed, c.other);
    if (c.index == kBaudUnknown)
      EXPECT_EQ(messages, std::vector<std::string>{"\r\n?Warning: Unrecognized baud rate"});
    else
      EXPECT_TRUE(messages.empty());
  }
  EXPECT_EQ(configs[1].baudIndex, kBaudUnknown) << "COM2 stays unknown";
}

TEST_F(SerialPortTest, DetectSpeedOnAnUnopenableLineNamesTheLineAndTheReasonOnce) {
  failOpen = true;
  port->detectSpeed();
  EXPECT_EQ(configs[0].baudIndex, kBaudUnknown);
  EXPECT_EQ(messages, std::vector<std::string>{
                          "\r\n?Warning: Unable to open COM1 line scripted:1 (No such device)"});
  // A command that needs the line later says so again, as a failure of its own.
  messages.clear();
  EXPECT_FALSE(port->openPort());
  EXPECT_EQ(messages,
            std::vector<std::string>{"\r\n?Unable to open COM1 line scripted:1 (No such device)"});
}

TEST_F(SerialPortTest, TcpLineSpeedIsKeptWithoutConnecting) {
  port = makePort({"tcp:127.0.0.1:1", "scripted:2"});
  port->detectSpeed();
  EXPECT_EQ(configs[0].baudIndex, kBaudUnknown);
  configs[0].baudIndex = 13;
  EXPECT_TRUE(port->setSpeed(kBaudUnknown));
  EXPECT_EQ(configs[0].baudIndex, 13);
  EXPECT_TRUE(openedSpecs.empty());
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace varlin
