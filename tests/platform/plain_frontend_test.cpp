/*
 * Runs a PlainFrontend between two pipes, one as its input and one as its output. Console text
 * goes in through consoleText() and is held back until present() or restore() writes it, which
 * output() then reads. In the other direction, typed bytes become keys in a Keyboard through
 * pumpInput(), where line ends turn into Enter and the end of the file becomes the end of input.
 */
#include "platform/screen/plain_frontend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/key_table.h"

namespace varlin {
namespace {

class PlainFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(in_, O_CLOEXEC), 0);
    // The output pipe must not block: output() reads until nothing is left, and with the write end
    // still open a blocking read would wait there for good.
    ASSERT_EQ(pipe2(out_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    for (int fd : {in_[0], in_[1], out_[0], out_[1]})
      if (fd >= 0) close(fd);
  }
  // What the frontend has written so far.
  std::string output() {
    // Reading takes the text out of the pipe, so a second call returns only what was written since
    // the first.
    std::string text;
    char buffer[1024];
    ssize_t n;
    while ((n = read(out_[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void endInput() {
    close(in_[1]);
    // TearDown skips a descriptor of -1, so the closed end is not closed again.
    in_[1] = -1;
  }
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  Video video;
};

TEST_F(PlainFrontendTest, DrawsNothingFullScreen) {
  PlainFrontend frontend(in_[0], out_[1]);
  EXPECT_FALSE(frontend.fullScreen());
  EXPECT_EQ(frontend.inputFd(), in_[0]);
}

// Console text in pieces; "|" in a step marks a present() after it.
TEST_F(PlainFrontendTest, ConsoleTextBecomesLines) {
  // Text not yet written can still be changed: "abd", BS, "c" comes out as "abc". Once a prompt is
  // out, CR and the same prompt add nothing, and only the "x" after it is written. LF alone moves
  // down but keeps the column, so "cd" after "ab" is set in by two spaces.
  const struct {
    const char* name;
    std::vector<std::string_view> steps;
    std::string_view expected;
  } cases[] = {
      {"prompt, echo, CR LF", {"\r\nVarlin-MS>|", "send foo", "\r\n|"},
       "\nVarlin-MS>send foo\n"},
      {"CR LF pairs", {"one\r\ntwo\r\n|"}, "one\ntwo\n"},
      {"erasing with BS space BS", {"dirx\b \b\r\n|"}, "dir\n"},
      {"retyping over unwritten text", {"abd\bc\r\n|"}, "abc\n"},
      {"overwriting written text", {"Receiving|", "\rSent     \r\n|"},
       "Receiving\rSent\n"},
      {"CR then the same text again", {"Varlin-MS>|", "\rVarlin-MS>", "x\r\n|"},
       "Varlin-MS>x\n"},
      {"partial line at present", {"Definition string: |"}, "Definition string: "},
      {"LF keeps the column", {"ab\ncd\r\n|"}, "ab\n  cd\n"},
      {"bell and escape left out", {"a\x07\x1b[2Jb\r\n|"}, "a[2Jb\n"},
      {"bytes above 127 as they are", {"\xb3\xc4\r\n|"}, "\xb3\xc4\n"},
      // A terminal may take C1 bytes as controls (0x9B is CSI), as it takes
      // C0 ones.
      {"C1 controls left out", {"a\x9b" "2Jb\x80\x9f\x85\xa0\x7f\r\n|"}, "a2Jb\xa0\n"},
  };
  for (const auto& c : cases) {
    // Each case gets a new frontend, so no column or held text carries over, while the shared pipe
    // is emptied by output() at the end of the case.
    PlainFrontend frontend(in_[0], out_[1]);
    for (std::string_view step : c.steps) {
      // back() must not be called on an empty view, hence the first test. The step is a copy, so
      // cutting off the mark leaves the table as it was.
      const bool present = !step.empty() && step.back() == '|';
      if (present) step.remove_suffix(1);
      frontend.consoleText(step);
      if (present) frontend.present(video);
    }
    EXPECT_EQ(output(), c.expected) << c.name;
  }
}

TEST_F(PlainFrontendTest, NothingIsWrittenBeforeThePresent) {
  PlainFrontend frontend(in_[0], out_[1]);
  frontend.consoleText("line\r\nprompt>");
  EXPECT_EQ(output(), "");
  frontend.present(video);
  EXPECT_EQ(output(), "line\nprompt>");
}

// The line goes out without a line end added, and a second restore() finds nothing left to write.
TEST_F(PlainFrontendTest, RestoreWritesTheUnfinishedLineOnce) {
  PlainFrontend frontend(in_[0], out_[1]);
  frontend.consoleText("bye");
  frontend.restore();
  frontend.restore();
  EXPECT_EQ(output(), "bye");
}

// The text holds no line end, so the "\n" after kMaxLine characters is the frontend's own. The ten
// characters left over are an unfinished line, which restore() brings out.
TEST_F(PlainFrontendTest, VeryLongLinesAreBroken) {
  PlainFrontend frontend(in_[0], out_[1]);
  std::string text(PlainFrontend::kMaxLine + 10, 'x');
  frontend.consoleText(text);
  frontend.restore();
  EXPECT_EQ(output(), std::string(PlainFrontend::kMaxLine, 'x') + "\n" + std::string(10, 'x'));
}

// Nine bytes make eight keys, because CR LF is one Enter, as is LF alone. ESC is a key of its own
// here and does not begin a sequence.
TEST_F(PlainFrontendTest, InputBytesAreTypedKeysWithLineEndsAsEnter) {
  PlainFrontend frontend(in_[0], out_[1]);
  Keyboard keyboard;
  type("ab\nc\r\nd\x1b\x7f");
  frontend.pumpInput(keyboard);
  std::vector<KeyEvent> keys;
  while (auto key = keyboard.pop()) keys.push_back(*key);
  const KeyEvent enter = keyForByte('\r');
  EXPECT_EQ(keys, (std::vector<KeyEvent>{keyForByte('a'), keyForByte('b'), enter, keyForByte('c'),
                                         enter, keyForByte('d'), keyForByte(0x1B),
                                         keyForByte(0x7F)}));
  EXPECT_FALSE(keyboard.endOfInput());
}

// The frontend has to remember between pumps that the last byte was CR. Three keys are expected,
// x, Enter and y; an LF taken as a second Enter would make four.
TEST_F(PlainFrontendTest, CrLfSplitAcrossReadsIsOneEnter) {
  PlainFrontend frontend(in_[0], out_[1]);
  Keyboard keyboard;
  type("x\r");
  frontend.pumpInput(keyboard);
  type("\ny");
  frontend.pumpInput(keyboard);
  EXPECT_EQ(keyboard.room(), Keyboard::kCapacity - 3);
}

// Only a and b fit at first. c and d have to come out of the next pump in order.
TEST_F(PlainFrontendTest, TakesNoMoreThanTheKeyboardHasRoomFor) {
  PlainFrontend frontend(in_[0], out_[1]);
  Keyboard keyboard;
  while (keyboard.room() > 2) keyboard.push(keyForByte('x'));
  type("abcd");
  frontend.pumpInput(keyboard);
  EXPECT_EQ(keyboard.room(), 0u);
  keyboard.clear();
  frontend.pumpInput(keyboard);
  EXPECT_EQ(keyboard.pop(), keyForByte('c'));
  EXPECT_EQ(keyboard.pop(), keyForByte('d'));
}

// The first pump takes the bytes and the second finds the end, so the end of input is not reported
// together with the last keys.
TEST_F(PlainFrontendTest, EndOfFileEndsInput) {
  PlainFrontend frontend(in_[0], out_[1]);
  Keyboard keyboard;
  type("q\n");
  endInput();
  frontend.pumpInput(keyboard);
  EXPECT_FALSE(keyboard.endOfInput());  // the q is still to be read
  frontend.pumpInput(keyboard);
  EXPECT_EQ(keyboard.pop(), keyForByte('q'));
  EXPECT_EQ(keyboard.pop(), keyForByte('\r'));
  EXPECT_TRUE(keyboard.endOfInput());
}

// Input ends with a line end, as a command file does: a last line without
// one is still a line.
TEST_F(PlainFrontendTest, ALastLineWithoutALineEndIsEnded) {
  const struct {
    const char* input;
    // Expected characters in order, with Enter as CR.
    const char* keys;
  } cases[] = {
      {"status", "status\r"},
      {"set bell off\nstatus", "set bell off\rstatus\r"},
      {"status\n", "status\r"},
      {"status\r", "status\r"},
      {"status\r\n", "status\r"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Every case has to close its write end to end the input, so it cannot share the fixture's
    // pipe.
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    const std::string_view input = c.input;
    ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    PlainFrontend frontend(in[0], out_[1]);
    Keyboard keyboard;
    // The input, then its end, and a look after the end.
    for (int look = 0; look < 3; ++look) frontend.pumpInput(keyboard);
    // Three looks must still give one Enter at most: "status" gets the one it lacks, "status\n"
    // gets no second, and empty input gets none.
    std::string typed;
    while (auto key = keyboard.pop()) typed.push_back(static_cast<char>(key->charCode));
    EXPECT_EQ(typed, c.keys);
    EXPECT_TRUE(keyboard.endOfInput());
    close(in[0]);
  }
}

// An open pipe with nothing in it differs from one at its end, where read returns 0. This one is
// blocking, so pumpInput() must not simply read and wait.
TEST_F(PlainFrontendTest, NoInputWaitingIsNotTheEnd) {
  PlainFrontend frontend(in_[0], out_[1]);
  Keyboard keyboard;
  frontend.pumpInput(keyboard);
  EXPECT_TRUE(keyboard.empty());
  EXPECT_FALSE(keyboard.endOfInput());
}

}  // namespace
}  // namespace varlin
