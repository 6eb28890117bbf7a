#include "platform/pc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cstdio>
#include <thread>

#include "platform/screen/frontend.h"
#include "platform/screen/scripted_frontend.h"
#include "platform/serial/serial_fd.h"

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
  // Keys from a file instead: a descriptor the kernel will not keep in a
  // wait set, always readable.
  explicit PipeFrontend(UniqueFd file) : read_(std::move(file)) {}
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
  const WaitSource source{lineRead.get(), newWaitGeneration()};

  EXPECT_EQ(pc.waitFor(past, source), WaitResult::Timeout);
  frontend.type('x');
  EXPECT_EQ(pc.waitFor(past, source), WaitResult::Key);
  ASSERT_TRUE(pc.keyboard.pop());
  ASSERT_EQ(::write(lineWrite.get(), "a", 1), 1);
  EXPECT_EQ(pc.waitFor(past, source), WaitResult::Ready);
}

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = UniqueFd(fds[0]);
    write = UniqueFd(fds[1]);
  }
  UniqueFd read, write;
};

// Waits keep their descriptors registered between calls. A descriptor
// closed and another opened under the same number, told by a new
// generation, is the one heard; one the wait stopped watching wakes nobody.
TEST(PcWait, KeptDescriptorsFollowTheirFiles) {
  PipeFrontend frontend;
  Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
  const auto soon = [] { return Clock::now() + std::chrono::milliseconds(50); };
  auto first = std::make_unique<Pipe>();
  const int number = first->read.get();
  EXPECT_EQ(pc.waitFor(soon(), {number, newWaitGeneration()}), WaitResult::Timeout);

  first.reset();
  auto second = std::make_unique<Pipe>();
  ASSERT_EQ(second->read.get(), number) << "the number is used again";
  const WaitSource again{number, newWaitGeneration()};
  ASSERT_EQ(::write(second->write.get(), "a", 1), 1);
  EXPECT_EQ(pc.waitFor(soon(), again), WaitResult::Ready);

  // A wait without it, then with it again.
  EXPECT_EQ(pc.waitFor(soon()), WaitResult::Timeout);
  EXPECT_EQ(pc.waitFor(soon(), again), WaitResult::Ready);
  char byte;
  ASSERT_EQ(::read(number, &byte, 1), 1);
  EXPECT_EQ(pc.waitFor(soon(), again), WaitResult::Timeout);

  // Another descriptor in its place.
  Pipe third;
  ASSERT_EQ(::write(third.write.get(), "b", 1), 1);
  EXPECT_EQ(pc.waitFor(soon(), {third.read.get(), newWaitGeneration()}), WaitResult::Ready);
  EXPECT_EQ(pc.waitFor(soon(), again), WaitResult::Timeout);
}

// A wait that leaves keys alone is ended by neither a queued key nor one
// waiting on the input, and reads none: it spun on a queued one once.
TEST(PcWait, KeysLeftAloneNeitherEndTheWaitNorAreRead) {
  PipeFrontend frontend;
  Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
  Pipe line;
  const WaitSource source{line.read.get(), newWaitGeneration()};
  const auto soon = [] { return Clock::now() + std::chrono::milliseconds(50); };
  pc.keyboard.push(KeyEvent{0, 'q', 0});
  frontend.type('r');
  EXPECT_EQ(pc.waitFor(soon(), source, Keys::Left), WaitResult::Timeout);
  EXPECT_EQ(pc.waitFor(soon(), {}, Keys::Left), WaitResult::Timeout);
  ASSERT_EQ(::write(line.write.get(), "a", 1), 1);
  EXPECT_EQ(pc.waitFor(soon(), source, Keys::Left), WaitResult::Ready);
  EXPECT_EQ(pc.keyboard.pop()->charCode, 'q');
  EXPECT_FALSE(pc.keyboard.pop()) << "the typed key was not read";
  EXPECT_EQ(pc.waitFor(soon(), source), WaitResult::Key);
  EXPECT_EQ(pc.keyboard.pop()->charCode, 'r');
}

// A wait that notices keys is ended by a queued key, a typed one and an
// input that has ended, and reads none of them; a scripted key, which has
// no descriptor to be noticed on, is not taken at all.
TEST(PcWait, KeysNoticedEndTheWaitUnread) {
  const auto soon = [] { return Clock::now() + std::chrono::milliseconds(50); };
  {
    PipeFrontend frontend;
    Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
    Pipe line;
    const WaitSource source{line.read.get(), newWaitGeneration()};
    EXPECT_EQ(pc.waitFor(soon(), source, Keys::Noticed), WaitResult::Timeout);
    ASSERT_EQ(::write(line.write.get(), "a", 1), 1);
    EXPECT_EQ(pc.waitFor(soon(), source, Keys::Noticed), WaitResult::Ready);

    frontend.type('r');
    EXPECT_EQ(pc.waitFor(soon(), source, Keys::Noticed), WaitResult::Key) << "before the line";
    EXPECT_TRUE(pc.keyboard.empty()) << "the typed key was read";
    EXPECT_EQ(pc.waitFor(soon(), source), WaitResult::Key);
    EXPECT_EQ(pc.keyboard.pop()->charCode, 'r');

    pc.keyboard.push(KeyEvent{0, 'q', 0});
    EXPECT_EQ(pc.waitFor(soon(), source, Keys::Noticed), WaitResult::Key);
    EXPECT_EQ(pc.keyboard.pop()->charCode, 'q');
  }
  {
    Pipe keys;
    PipeFrontend frontend(std::move(keys.read));
    Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
    Pipe line;
    const WaitSource source{line.read.get(), newWaitGeneration()};
    keys.write.reset();
    pc.keyboard.setEndOfInput();
    EXPECT_EQ(pc.waitFor(soon(), source, Keys::Noticed), WaitResult::Key)
        << "an ended input is something for the reader of keys";
  }
  {
    ScriptedFrontend frontend("s");
    Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
    Pipe line;
    const WaitSource source{line.read.get(), newWaitGeneration()};
    EXPECT_EQ(pc.waitFor(soon(), source, Keys::Noticed), WaitResult::Timeout);
    EXPECT_TRUE(pc.keyboard.empty());
    EXPECT_EQ(pc.waitFor(soon(), source), WaitResult::Key);
  }
}

// The screen is shown before a wait blocks unless the wait holds it,
// whatever the wait does with keys.
TEST(PcWait, AHeldScreenIsNotShown) {
  struct Case {
    Keys keys;
    Screen screen;
    int presents;
  };
  for (const Case c : {Case{Keys::Heard, Screen::Shown, 1}, Case{Keys::Heard, Screen::Held, 0},
                       Case{Keys::Left, Screen::Shown, 1}, Case{Keys::Left, Screen::Held, 0},
                       Case{Keys::Noticed, Screen::Shown, 1}, Case{Keys::Noticed, Screen::Held, 0}}) {
    ScriptedFrontend frontend;
    frontend.setEndsInput(false);
    Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
    Pipe line;
    const WaitSource source{line.read.get(), newWaitGeneration()};
    EXPECT_EQ(pc.waitFor(Clock::now() + std::chrono::milliseconds(20), source, c.keys, c.screen),
              WaitResult::Timeout);
    EXPECT_EQ(frontend.presents(), c.presents)
        << "keys " << static_cast<int>(c.keys) << ", screen " << static_cast<int>(c.screen);
  }
}

// Keys from a regular file, which the kernel will not keep in a wait set,
// are read as poll reads them: at once.
TEST(PcWait, KeysFromAFileAreRead) {
  char path[] = "/tmp/varlin-keys-XXXXXX";
  UniqueFd file(mkstemp(path));
  ASSERT_TRUE(file);
  std::remove(path);
  ASSERT_EQ(::write(file.get(), "k", 1), 1);
  ASSERT_EQ(lseek(file.get(), 0, SEEK_SET), 0);
  PipeFrontend frontend(std::move(file));
  Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
  Pipe line;
  EXPECT_EQ(pc.waitFor(std::nullopt, {line.read.get(), newWaitGeneration()}), WaitResult::Key);
  const auto key = pc.keyboard.pop();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->charCode, 'k');
}

// A far deadline is kept by a timer armed once for many waits. A wait
// ended early leaves it armed: a later wait is neither ended by it before
// its own deadline nor kept past an earlier one.
TEST(PcWait, FarDeadlinesAreKeptExactly) {
  PipeFrontend frontend;
  Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
  Pipe line;
  const WaitSource source{line.read.get(), newWaitGeneration()};
  using std::chrono::milliseconds;
  // Arms the timer for `after` from now, the wait itself ending at once.
  auto armFor = [&](milliseconds after) {
    char byte = 0;
    ASSERT_EQ(::write(line.write.get(), "a", 1), 1);
    ASSERT_EQ(pc.waitFor(Clock::now() + after, source), WaitResult::Ready);
    ASSERT_EQ(::read(line.read.get(), &byte, 1), 1);
  };
  struct Case {
    milliseconds armed, deadline;
  };
  for (const Case c : {Case{milliseconds(1100), milliseconds(1400)},    // goes off first
                       Case{milliseconds(3000), milliseconds(1100)}}) {  // must be brought forward
    armFor(c.armed);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(pc.waitFor(start + c.deadline, source), WaitResult::Timeout);
    const Clock::duration took = Clock::now() - start;
    EXPECT_GE(took, c.deadline) << "armed " << c.armed.count() << " ms";
    EXPECT_LT(took, c.deadline + milliseconds(700)) << "armed " << c.armed.count() << " ms";
  }
}

// The timer going off for an earlier wait's deadline wakes a wait without
// one once: it is read, not spun on, and does not end the wait.
TEST(PcWait, ATimerLeftFromAnEarlierWaitIsNotSpunOn) {
  PipeFrontend frontend;
  Pc pc(frontend, Disk(std::filesystem::temp_directory_path()), false);
  Pipe line;
  const WaitSource source{line.read.get(), newWaitGeneration()};
  ASSERT_EQ(::write(line.write.get(), "a", 1), 1);
  ASSERT_EQ(pc.waitFor(Clock::now() + std::chrono::milliseconds(1050), source), WaitResult::Ready);
  char byte = 0;
  ASSERT_EQ(::read(line.read.get(), &byte, 1), 1);

  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1400));
    EXPECT_EQ(::write(line.write.get(), "b", 1), 1);
  });
  auto cpu = [] {
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    return std::chrono::seconds(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           std::chrono::microseconds(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
  };
  const auto cpuBefore = cpu();
  EXPECT_EQ(pc.waitFor(std::nullopt, source), WaitResult::Ready);
  const auto spent = cpu() - cpuBefore;
  writer.join();
  EXPECT_LT(spent, std::chrono::milliseconds(100)) << "the wait spun";
}

}  // namespace
}  // namespace varlin
