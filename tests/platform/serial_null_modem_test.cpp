// The driver on real ttys: two pseudo-terminals joined by socat, our port on
// one end and the test as the host on the other.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>

#include <thread>

#include "platform/serial/serial_port.h"
#include "platform/serial/serial_speed_table.h"
#include "platform/serial/tty_speed.h"
#include "serial_null_modem.h"
#include "serial_test_support.h"

namespace varlin {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// Puts a SerialPort on one end of a virtual cable and lets the test act as the host on the other,
// to check data transfer, flow control, held wake-ups, speeds, locking and loss of the line. Each
// test starts its own cable and is skipped where socat is missing. The port works on the fixture's
// configs, and its callback collects messages, so tests set a speed in configs, call the port, and
// then look at the device through a separate descriptor. Members are destroyed in reverse order,
// which closes the host end before the cable is taken down.
class SerialNullModemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NullModem::available()) GTEST_SKIP() << "socat is not installed";
    cable = NullModem::start();
    ASSERT_TRUE(cable) << "socat did not come up";
    host = NullModem::openRaw(cable->b());
    ASSERT_TRUE(host);
  }

  std::unique_ptr<SerialPort> portOn(const std::string& path) {
    return std::make_unique<SerialPort>(configs, std::array<std::string, 2>{path, "/dev/null"},
                                        [this](std::string_view text) { messages.emplace_back(text); });
  }

  std::unique_ptr<NullModem> cable;
  UniqueFd host;
  std::array<PortConfig, 2> configs{};
  std::vector<std::string> messages;
};

// Collects what the host end hears until told to stop.
class HostListener {
 public:
  // The thread sleeps in poll without a timeout, so the eventfd is what lets stop() wake it. Only
  // stop() joins the thread, and it must be called before the listener is destroyed, since
  // destroying a joinable std::thread ends the program.
  explicit HostListener(int fd) : fd_(fd), stop_(eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this] {
      std::uint8_t buffer[4096];
      for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        // Input is looked at before the stop signal, so bytes already waiting are still collected
        // when both are ready.
        if (fds[0].revents & POLLIN) {
          const ssize_t n = ::read(fd_, buffer, sizeof buffer);
          if (n > 0) heard_.insert(heard_.end(), buffer, buffer + n);
          continue;
        }
        if (fds[1].revents) return;
      }
    });
  }
  // What came, including what is still on its way.
  Bytes stop() {
    // An eventfd takes writes of 8 bytes, hence the 64-bit value.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(stop_.get(), &one, sizeof one);
    // From here on the thread no longer touches heard_ or reads the descriptor, so both can be
    // used without a lock.
    thread_.join();
    Bytes rest = readUpTo(fd_, 1 << 20, 200ms);
    heard_.insert(heard_.end(), rest.begin(), rest.end());
    return heard_;
  }

 private:
  int fd_;
  UniqueFd stop_;
  Bytes heard_;
  std::thread thread_;
};

TEST_F(SerialNullModemTest, BytesBothWaysUnchangedAtFullSpeed) {
  const Bytes sent = allByteValues(4096);  // 1 MiB
  // The port is built anew for each flow control setting and destroyed at the end of the round,
  // while cable and host stay the same.
  for (const std::uint8_t flow : {0, 1}) {
    SCOPED_TRACE(flow ? "flow control on" : "flow control off");
    configs[0].flowControl = flow;
    auto port = portOn(cable->a());
    ASSERT_TRUE(port->openPort());

    // Host to us.
    HostListener listener(host.get());
    // Written from a thread, since 1 MiB is more than the line buffers and the bytes must be taken
    // out by receive meanwhile.
    std::thread writer([&] { writeAll(host.get(), sent); });
    const Bytes expected = withoutDropped(sent, flow);
    const Bytes got = receive(*port, expected.size(), 30s);
    EXPECT_TRUE(got == expected) << "received " << got.size() << " of " << expected.size();
    writer.join();
    // The listener has to finish before the next half, or it would compete with the reader there
    // for bytes on the same descriptor.
    const Bytes flowChars = listener.stop();
    // Our stop and resume characters, if any, strictly in turn.
    for (std::size_t i = 0; i < flowChars.size(); ++i)
      ASSERT_EQ(flowChars[i], i % 2 == 0 ? 0x13 : 0x11) << "at " << i;
    if (!flow) {
      EXPECT_TRUE(flowChars.empty());
    }
    EXPECT_EQ(port->overflowCount(), 0u);

    // Us to the host.
    Bytes heard;
    std::thread reader([&] { heard = readUpTo(host.get(), sent.size(), 30s); });
    EXPECT_TRUE(port->sendBytes(sent));
    reader.join();
    EXPECT_TRUE(heard == sent) << "heard " << heard.size() << " bytes";
    EXPECT_TRUE(messages.empty());
  }
}

// A claimed tty can hold its wake-up until the rest of a packet is there;
// the read then takes it whole, and afterwards, or once the claim ends,
// every character wakes its reader again.
TEST_F(SerialNullModemTest, HeldWakeUpWaitsForTheCharactersExpected) {
  auto port = portOn(cable->a());
  ASSERT_TRUE(port->openPort());
  port->claimLine();
  // The returned time must be above zero: it is the caller's limit for waiting, as a packet cut
  // short would never wake it.
  const auto bound = port->expectCharacters(80);
  ASSERT_TRUE(bound.has_value());
  EXPECT_GT(*bound, 0ms);
  ASSERT_TRUE(writeAll(host.get(), Bytes(79, 'a')));
  EXPECT_FALSE(readableWithin(port->inputFd(), 300ms)) << "79 of the 80 wake nobody";
  ASSERT_TRUE(writeAll(host.get(), Bytes{'z'}));
  ASSERT_TRUE(readableWithin(port->inputFd(), kPatience));
  // Moves what the tty holds into the port's buffer, where waiting() counts it; nothing has been
  // consumed until the next line takes the 80.
  port->pullLine();
  EXPECT_EQ(port->waiting(), 80u) << "one read takes them all";
  EXPECT_EQ(receiveClaimed(*port, 80).size(), 80u);

  ASSERT_TRUE(writeAll(host.get(), Bytes{'n'}));
  EXPECT_EQ(receiveClaimed(*port, 1), Bytes{'n'}) << "after the read one character wakes again";

  // These 50 characters never come. If the hold outlived the claim, the single byte sent below
  // would stay unnoticed.
  port->expectCharacters(50);
  EXPECT_TRUE(port->openPort()) << "ends the claim";
  ASSERT_TRUE(writeAll(host.get(), Bytes{'r'}));
  EXPECT_EQ(receive(*port, 1), Bytes{'r'}) << "the reader thread wakes on one character";
}

// Holding the wake-up changes VMIN alone: a speed set in between stays.
TEST_F(SerialNullModemTest, HeldWakeUpKeepsTheSpeedSetMeanwhile) {
  auto port = portOn(cable->a());
  ASSERT_TRUE(port->openPort());
  port->claimLine();
  ASSERT_TRUE(port->expectCharacters(10).has_value());
  configs[0].baudIndex = 10;  // 2000, through the arbitrary-speed interface
  // The wanted speed is the one in configs; the argument is the index to fall back to if it cannot
  // be set.
  ASSERT_TRUE(port->setSpeed(13));
  // Holding again rewrites the tty's settings. Writing back a copy saved before setSpeed would
  // undo the 2000 set there.
  ASSERT_TRUE(port->expectCharacters(20).has_value());
  port->expectCharacters(1);
  // Settings belong to the device, not to a descriptor, so a second one sees what the port has
  // set.
  UniqueFd fd(::open(cable->a().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  EXPECT_EQ(tty_speed::get(fd.get()), std::optional<unsigned>(2000));
}

// Whatever speed the device already runs at, named or not, is recognised
// without a warning; only a hung-up line (speed 0) has none.
TEST_F(SerialNullModemTest, DetectSpeedReadsTheDevice) {
  struct Case {
    unsigned speed;
    std::uint16_t index;
    std::uint32_t other = 0;
  };
  for (const Case& c : {Case{1200, 8}, Case{9600, 13}, Case{19200, 14}, Case{115200, 17},
                        Case{250000, kBaudOther, 250000}, Case{0, kBaudUnknown}}) {
    SCOPED_TRACE(c.speed);
    {
      UniqueFd fd(::open(cable->a().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
      // Only for speed 0 is a false result from set accepted; the other speeds have to take, or
      // the detection below would prove nothing.
      ASSERT_TRUE(tty_speed::set(fd.get(), c.speed) || c.speed == 0);
    }
    // Cleared in each round, so a result left over from the case before cannot pass for a detected
    // one.
    configs[0].baudIndex = kBaudUnknown;
    configs[0].otherSpeed = 0;
    messages.clear();
    portOn(cable->a())->detectSpeed();
    EXPECT_EQ(configs[0].baudIndex, c.index);
    EXPECT_EQ(configs[0].otherSpeed, c.other);
    if (c.index == kBaudUnknown)
      EXPECT_EQ(messages, std::vector<std::string>{"\r\n?Warning: Unrecognized baud rate"});
    else
      EXPECT_TRUE(messages.empty());
  }
}

TEST_F(SerialNullModemTest, SetSpeedReachesTheDevice) {
  auto port = portOn(cable->a());
  // Asks the device itself through a new descriptor on each call, rather than trusting what the
  // port has noted in configs.
  const auto deviceSpeed = [&] {
    UniqueFd fd(::open(cable->a().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios settings{};
    tcgetattr(fd.get(), &settings);
    return cfgetospeed(&settings);
  };

  configs[0].baudIndex = 13;
  EXPECT_TRUE(port->setSpeed(kBaudUnknown));
  EXPECT_EQ(deviceSpeed(), B9600);

  configs[0].baudIndex = 0;  // 45.5
  // 45.5 cannot be set, so the call fails, configs goes back to the given index 13 and the device
  // stays at 9600.
  EXPECT_FALSE(port->setSpeed(13));
  EXPECT_EQ(configs[0].baudIndex, 13);
  EXPECT_EQ(messages, std::vector<std::string>{"\r\nUnimplemented baud rate"});
  EXPECT_EQ(deviceSpeed(), B9600);

  // 2000 has no B constant: it goes through the arbitrary-speed interface.
  configs[0].baudIndex = 10;
  EXPECT_TRUE(port->setSpeed(13));
  UniqueFd fd(::open(cable->a().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  EXPECT_EQ(tty_speed::get(fd.get()), std::optional<unsigned>(2000));
}

// Every named speed past the PC's, and speeds of their own, as another
// descriptor of the device reads them through termios2.
TEST_F(SerialNullModemTest, EveryNewSpeedReachesTheDevice) {
  auto port = portOn(cable->a());
  UniqueFd fd(::open(cable->a().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // Index 14 is 19200, the first after 9600 at 13; the loop follows the table's size, so entries
  // added at its end are covered too.
  for (std::uint16_t index = 14; index < kSpeedTable.size(); ++index) {
    SCOPED_TRACE(kSpeedTable[index].text);
    configs[0].baudIndex = index;
    EXPECT_TRUE(port->setSpeed(13));
    EXPECT_EQ(tty_speed::get(fd.get()), std::optional<unsigned>(kSpeedTable[index].bitsPerSecond));
  }
  for (const unsigned speed : {74880u, 250000u, 12'000'000u}) {
    SCOPED_TRACE(speed);
    // With kBaudOther the speed comes from otherSpeed instead of the table.
    configs[0].baudIndex = kBaudOther;
    configs[0].otherSpeed = speed;
    EXPECT_TRUE(port->setSpeed(13));
    EXPECT_EQ(tty_speed::get(fd.get()), std::optional<unsigned>(speed));
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SerialNullModemTest, SecondProgramOnTheDeviceIsRefused) {
  auto first = portOn(cable->a());
  ASSERT_TRUE(first->openPort());

  std::vector<std::string> secondMessages;
  std::array<PortConfig, 2> secondConfigs{};
  {
    SerialPort second(secondConfigs, {cable->a(), "/dev/null"},
                      [&](std::string_view text) { secondMessages.emplace_back(text); });
    // The lock is refused even within one process, because flock ties it to each separate opening
    // of the device.
    EXPECT_FALSE(second.openPort());
    EXPECT_EQ(secondMessages,
              std::vector<std::string>{"\r\n?Unable to open COM1 line " + cable->a() + " (in use by another program)"});
  }

  // Another process sees the lock too.
  const std::string path = cable->a();
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The child turns its finding into an exit status, 0 if the lock was refused because it is
    // held. It leaves through _exit so that it does not run the test program's own clean-up.
    _exit(flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The first port has to be gone before the next one opens, as its lock lasts as long as it does.
  first.reset();
  SerialPort after(secondConfigs, {cable->a(), "/dev/null"}, [](std::string_view) {});
  EXPECT_TRUE(after.openPort()) << "the lock goes with the program";
}

TEST_F(SerialNullModemTest, CutCableIsReportedOnce) {
  auto port = portOn(cable->a());
  ASSERT_TRUE(port->openPort());
  ASSERT_TRUE(writeAll(host.get(), Bytes{'h', 'i'}));
  EXPECT_EQ(receive(*port, 2), (Bytes{'h', 'i'}));
  host.reset();
  cable->cut();
  // Nothing more can come; the call gives the port the chance to notice the hang-up before
  // lineLost is asked.
  EXPECT_TRUE(receive(*port, 1).empty());
  EXPECT_TRUE(port->lineLost());
  EXPECT_FALSE(port->sendByte('x'));
  // The failed sendByte must not add a second report of the same loss. The assertion also guards
  // the access to messages[0] below.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("\r\n?Lost the line to COM1 (" + cable->a())) << messages[0];
}

}  // namespace
}  // namespace varlin
