#include "platform/pc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/frontend.h"
#include "platform/serial_fd.h"

namespace varlin {
namespace {

// Keys come through a pipe, a byte each.
class PipeFrontend : public Frontend {
 public:
  PipeFrontend() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_ = UniqueFd(fds[0]);
    write_ = UniqueFd(fds[1]);
  }
  bool fullScreen() const override { return false; }
  int inputFd() const override { return read_.get(); }
  void pumpInput(Keyboard& keyboard) override {
    unsigned char byte = 0;
    if (::read(read_.get(), &byte, 1) == 1) keyboard.push(KeyEvent{0, byte, 0});
  }
  void present(const Video&) override {}
  void type(unsigned char byte) { ASSERT_EQ(::write(write_.get(), &byte, 1), 1); }

 private:
  UniqueFd read_;
  UniqueFd write_;
};

// A deadline already past looks once without waiting: what is there is
// taken, and only an empty look is a time-out.
TEST(PcWait, DeadlinePastLooksOnce) {
  PipeFrontend frontend;
  Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  UniqueFd lineRead(line[0]);
  UniqueFd lineWrite(line[1]);
  const Clock::time_point past = Clock::now() - std::chrono::seconds(1);

  EXPECT_EQ(pc.waitFor(past, lineRead.get()), WaitResult::Timeout);
  frontend.type('x');
  EXPECT_EQ(pc.waitFor(past, lineRead.get()), WaitResult::Key);
  ASSERT_TRUE(pc.keyboard.pop());
  ASSERT_EQ(::write(lineWrite.get(), "a", 1), 1);
  EXPECT_EQ(pc.waitFor(past, lineRead.get()), WaitResult::Ready);
}

}  // namespace
}  // namespace varlin
