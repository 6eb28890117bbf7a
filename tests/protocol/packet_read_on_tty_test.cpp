// The packet wait on a real tty, where the driver holds the wake-up until
// the rest of a packet is there: a line that ends before its length field
// says is still read and answered, without a time-out to end the wait.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/serial_fd.h"
#include "platform/serial_line.h"
#include "support/session.h"

namespace varlin {
namespace {

using namespace std::chrono_literals;

// What the far end hears within `limit`, up to and including `until`.
std::string hearUntil(int fd, char until, std::chrono::milliseconds limit) {
  std::string heard;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (heard.find(until) == std::string::npos) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd probe{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&probe, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    heard.append(buffer, static_cast<std::size_t>(n));
  }
  return heard;
}

TEST(PacketReadOnATty, LineShorterThanItsLengthFieldIsAnsweredWithoutATimeOut) {
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master);
  ASSERT_EQ(grantpt(master.get()), 0);
  ASSERT_EQ(unlockpt(master.get()), 0);
  ProgramOptions options;
  options.com1Line = ptsname(master.get());
  options.lineOpener = openLine;
  // No packet timer: only the line can end the wait.
  testing::Session session("set timer off\rreceive\r", std::move(options));
  std::thread program([&] { session.program.run(); });

  // MARK and a LEN that counts 94 characters, then the line ends after 9.
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::write(master.get(), "\x01~ Sabc", 7), 7);
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(::write(master.get(), "def\r", 4), 4);
  const std::string heard = hearUntil(master.get(), '\r', 3s);
  EXPECT_NE(heard.find("N"), std::string::npos) << "the bad line is answered: " << heard;

  master.reset();  // the line goes, and the program with it
  program.join();
}

}  // namespace
}  // namespace varlin
