// The packet wait on a real tty, where the driver holds the wake-up until
// the rest of a packet is there: a line that ends before its length field
// says is still read and answered, without a time-out to end the wait; and
// packets that come in batches at a pace, slept through once it is learnt.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_line.h"
#include "support/file_contents.h"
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

UniqueFd openMaster() {
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) return UniqueFd();
  // Raw from the start: nothing is echoed before the program opens it.
  UniqueFd slave(::open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios t{};
  if (!slave || tcgetattr(slave.get(), &t) != 0) return UniqueFd();
  cfmakeraw(&t);
  tcsetattr(slave.get(), TCSANOW, &t);
  return master;
}

// Two pseudo-terminals joined as a 115200 bit/s line whose UART hands over
// 16 characters at a time: a batch each way every 1.4 ms. Once `stallAfter`
// characters have gone from the first end, that way stands still for
// `stall`, once.
class PacedCable {
 public:
  static constexpr std::size_t kBatch = 16;
  static constexpr auto kBatchTime = std::chrono::microseconds(1389);

  explicit PacedCable(std::size_t stallAfter = SIZE_MAX, std::chrono::milliseconds stall = 0ms)
      : stallAfter_(stallAfter), stall_(stall) {
    ends_[0] = openMaster();
    ends_[1] = openMaster();
    thread_ = std::thread([this] { carry(); });
  }
  ~PacedCable() {
    stop_ = true;
    thread_.join();
  }
  bool ready() const { return ends_[0] && ends_[1]; }
  std::string line(int end) const { return ptsname(ends_[end].get()); }

 private:
  void carry() {
    using Clock = std::chrono::steady_clock;
    std::string pending[2];
    Clock::time_point next[2] = {Clock::now(), Clock::now()};
    std::size_t sent = 0;
    bool stalled = false;
    while (!stop_) {
      const Clock::time_point now = Clock::now();
      for (int way = 0; way < 2; ++way) {
        if (pending[way].empty() || now < next[way]) continue;
        std::size_t n = std::min(kBatch, pending[way].size());
        if (way == 0 && !stalled && sent < stallAfter_) n = std::min(n, stallAfter_ - sent);
        const ssize_t put = ::write(ends_[1 - way].get(), pending[way].data(), n);
        if (put <= 0) continue;
        pending[way].erase(0, static_cast<std::size_t>(put));
        next[way] = now + kBatchTime;
        if (way != 0) continue;
        sent += static_cast<std::size_t>(put);
        if (!stalled && sent == stallAfter_) {
          stalled = true;
          next[way] = now + stall_;
        }
      }
      pollfd fds[2];
      for (int way = 0; way < 2; ++way)
        fds[way] = {ends_[way].get(), static_cast<short>(pending[way].size() < 4096 ? POLLIN : 0), 0};
      auto wait = std::chrono::milliseconds(20);
      for (int way = 0; way < 2; ++way)
        if (!pending[way].empty())
          wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(next[way] - Clock::now()));
      if (poll(fds, 2, static_cast<int>(std::max<long>(wait.count(), 0))) <= 0) continue;
      for (int way = 0; way < 2; ++way) {
        if (!(fds[way].revents & POLLIN)) continue;
        char buffer[4096];
        const ssize_t got = ::read(ends_[way].get(), buffer, sizeof buffer - pending[way].size());
        if (got > 0) pending[way].append(buffer, static_cast<std::size_t>(got));
      }
    }
  }

  UniqueFd ends_[2];
  const std::size_t stallAfter_;
  const std::chrono::milliseconds stall_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

ProgramOptions onTty(const std::string& path) {
  ProgramOptions options;
  options.com1Line = path;
  options.lineOpener = openLine;
  return options;
}

// A file over a line that delivers its packets in batches: every packet is
// whole and answered at the first try, the pace the receiver learnt is the
// line's (16 characters in 1.4 ms: 87 us each), and a stall in the middle
// of a packet, longer than any sleep, loses nothing and does not make the
// pace slow (in the first packet, before any pace is known, it would have
// made every packet after it sleep for seconds).
TEST(PacketReadOnATty, PacketsComingInBatchesAreSleptThroughAndReadWhole) {
  struct Case {
    std::size_t stallAfter;
    std::chrono::milliseconds stall;
    std::size_t size;
  } cases[] = {
      {SIZE_MAX, 0ms, 12000},
      {6000, 400ms, 12000},
      {10, 400ms, 1500},  // in the first packet; few packets after it to undo a slow pace
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stall.count());
    PacedCable cable(c.stallAfter, c.stall);
    ASSERT_TRUE(cable.ready());
    testing::Session sender("send DATA.BIN\r", onTty(cable.line(0)));
    testing::Session receiver("receive\r", onTty(cable.line(1)));
    const std::string data = testing::randomBytes(c.size, 7);
    sender.dir.write("DATA.BIN", data);
    std::thread receiving([&] { receiver.program.run(); });
    std::this_thread::sleep_for(200ms);
    sender.program.run();
    receiving.join();

    EXPECT_EQ(testing::readFile(receiver.dir.path() / "DATA.BIN"), data);
    EXPECT_EQ(sender.program.packet.retryCount + receiver.program.packet.retryCount, 0u);
    const auto pace = receiver.program.packets.pace().perCharacter();
    ASSERT_TRUE(pace) << "the receiver learnt the line's pace";
    // The line's pace is 87 us; one learnt from a stall would be
    // milliseconds per character. The bound leaves room for a loaded machine.
    EXPECT_GT(*pace, 40us);
    EXPECT_LT(*pace, 1ms);
    // A slow pace shows as sleeps that find their packet whole (a few in a
    // hundred as the pace settles; most of them after a stall was learnt).
    const unsigned oversleeps = receiver.program.packets.pace().oversleeps();
    EXPECT_LT(2 * oversleeps, receiver.program.packet.packetCount) << oversleeps << " sleeps found the packet whole";
  }
}

}  // namespace
}  // namespace varlin
