// A transfer in plain mode, where standard input holds the script's next
// commands: its waits neither read them nor end on them. A command already
// queued once ended every wait at once, so a RECEIVE waited by spinning.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/screen/plain_frontend.h"
#include "support/session.h"

namespace varlin {
namespace {

using namespace std::chrono_literals;

// Counts the waits' looks: each turn of a wait shows the screen once.
class CountingFrontend : public PlainFrontend {
 public:
  CountingFrontend(int input, int output) : PlainFrontend(input, output) {}
  void present(const Video& video) override {
    ++presents;
    PlainFrontend::present(video);
  }
  std::atomic<long> presents{0};
};

TEST(PlainModeWait, ATransferLeavesTheNextCommandsAlone) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  UniqueFd inputRead(input[0]), inputWrite(input[1]);
  UniqueFd output(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const std::string script = "set timer off\nreceive\nexit\n";
  ASSERT_EQ(::write(inputWrite.get(), script.data(), script.size()),
            static_cast<ssize_t>(script.size()));
  inputWrite.reset();

  testing::ScratchDir dir;
  CountingFrontend frontend(inputRead.get(), output.get());
  Pc pc(frontend, Disk(dir.path()), false);
  std::array<UniqueFd, 2> hostEnds;
  Program program(pc, testing::withSocketLines(ProgramOptions{}, hostEnds));
  std::atomic<bool> done{false};
  int status = -1;
  std::thread running([&] {
    status = program.run();
    done = true;
  });

  // RECEIVE waits for a packet that never comes, with no time-out.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(done) << "EXIT was not taken while RECEIVE waited";
  const long looks = frontend.presents;
  EXPECT_LT(looks, 100) << "the wait looked " << looks << " times in half a second";
  hostEnds[0].reset();  // the line goes: RECEIVE ends, and EXIT is read
  running.join();
  EXPECT_EQ(status, 1) << "RECEIVE failed when its line went, and EXIT ended the program";
}

}  // namespace
}  // namespace varlin
