/*
 * Feeds raw terminal bytes through a pipe into a KeyReader and checks the key events that come
 * out. Bytes written with send() stay in the pipe until pump() moves them, decoded, into a
 * Keyboard, and drain() empties that for comparison.
 */
#include "platform/screen/key_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/screen/key_table.h"

namespace varlin {
namespace {

// A pipe standing in for the terminal.
class KeyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The -1 keeps TearDown from closing the same number twice.
  void hangUp() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  std::vector<KeyEvent> drain(Keyboard& keyboard) {
    std::vector<KeyEvent> keys;
    while (auto key = keyboard.pop()) keys.push_back(*key);
    return keys;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(KeyReaderTest, LoneEscIsTheEscKeyOnceTheInputPauses) {
  KeyReader reader(fds_[0], true);
  Keyboard keyboard;
  send("\x1b");
  reader.pump(keyboard);
  EXPECT_EQ(drain(keyboard), std::vector<KeyEvent>{keyForByte(0x1B)});
}

// The bytes together are ESC [ 1 ; 5 A, where parameter 5 means Ctrl and A is Up, hence 0x8D. They
// come from a thread because pump() may be waiting in this one. The second pump, after the join,
// collects whatever the first left.
TEST_F(KeyReaderTest, WaitsForTheRestOfABegunSequence) {
  KeyReader reader(fds_[0], true);
  Keyboard keyboard;
  send("a\x1b[1;");
  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send("5Ab");
  });
  reader.pump(keyboard);
  late.join();
  reader.pump(keyboard);
  EXPECT_EQ(drain(keyboard),
            (std::vector<KeyEvent>{keyForByte('a'), KeyEvent{0x8D, 0, kShiftCtrl}, keyForByte('b')}));
}

// The pipe is blocking and its write end is open, so a plain read here would hang.
TEST_F(KeyReaderTest, NothingWaitingQueuesNothing) {
  KeyReader reader(fds_[0], true);
  Keyboard keyboard;
  reader.pump(keyboard);
  EXPECT_TRUE(keyboard.empty());
  EXPECT_FALSE(keyboard.endOfInput());
}

// With room for three, the first pump takes a, b and c. The rest must stay readable, not be
// dropped, until clear() makes room.
TEST_F(KeyReaderTest, TakesNoMoreThanTheKeyboardHasRoomFor) {
  KeyReader reader(fds_[0], true);
  Keyboard keyboard;
  while (keyboard.room() > 3) keyboard.push(keyForByte('x'));
  send("abcdef");
  reader.pump(keyboard);
  EXPECT_EQ(keyboard.room(), 0u);
  keyboard.clear();
  reader.pump(keyboard);
  EXPECT_EQ(drain(keyboard),
            (std::vector<KeyEvent>{keyForByte('d'), keyForByte('e'), keyForByte('f')}));
}

TEST_F(KeyReaderTest, EndOfFileEndsInputAfterThePendingKeys) {
  KeyReader reader(fds_[0], true);
  Keyboard keyboard;
  send("q\x1b");
  hangUp();
  reader.pump(keyboard);
  reader.pump(keyboard);
  EXPECT_EQ(drain(keyboard), (std::vector<KeyEvent>{keyForByte('q'), keyForByte(0x1B)}));
  EXPECT_TRUE(keyboard.endOfInput());
}

}  // namespace
}  // namespace varlin
