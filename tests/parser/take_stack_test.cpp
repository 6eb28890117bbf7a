// How the take stack hands out the characters of its frames.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "parser/take_stack.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::Session;

// Reads characters until the stack is empty.
std::string drain(TakeStack& stack) {
  // The loop relies on each frame popping itself once its closing carriage return has been read.
  std::string got;
  while (!stack.empty()) got.push_back(static_cast<char>(stack.readFrameChar()));
  return got;
}

int openFile(const std::filesystem::path& path) { return open(path.c_str(), O_RDONLY); }

// The end of a frame adds its own carriage return, so "b\r\n" gives two in a row. Without echo the
// line feed after a carriage return is dropped, which is why "a\r\n\nb" yields two line ends and
// not three; with echo it is passed on. A lone line feed is delivered as a carriage return but
// shown as both characters. Ctrl-Z ends the text early, and a semicolon is delivered but not
// echoed.
TEST(TakeStack, TextFramesEndWithCrAndTakeLineFeedAloneAsLineEnd) {
  struct Case {
    const char* text;
    bool echo;
    const char* delivered;
    const char* shown;
  } cases[] = {
      {"ab", false, "ab\r", ""},
      {"", false, "\r", ""},
      {"a\r\nb\r\n", false, "a\rb\r\r", ""},
      {"a\r\nb", true, "a\r\nb\r", "a\r\nb"},
      {"a\nb\n", false, "a\rb\r\r", ""},
      {"a\nb", true, "a\rb\r", "a\r\nb"},
      {"a\r\n\nb", false, "a\r\rb\r", ""},
      {"a;x\r", true, "a;x\r\r", "ax\r"},
      {"a\x1a" "b", false, "a\r", ""},
      {"a\x1a" "b", true, "a\r", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Session s;
    GlobalFlags flags;
    flags.takeEcho = c.echo;
    TakeStack stack(s.pc.console, flags);
    // The session may already have written to the console, so only what is added from here on is
    // compared.
    const auto before = s.console().size();
    ASSERT_TRUE(stack.pushTextFrame(c.text));
    EXPECT_EQ(drain(stack), c.delivered);
    EXPECT_EQ(s.console().substr(before), c.shown);
  }
}

// The outer frame must keep its place: "a" was read before the push, so it resumes at "b" after
// the inner frame's carriage return.
TEST(TakeStack, InnerFrameEndsThenOuterResumes) {
  Session s;
  GlobalFlags flags;
  TakeStack stack(s.pc.console, flags);
  stack.pushTextFrame("abc");
  EXPECT_EQ(stack.readFrameChar(), 'a');
  stack.pushTextFrame("x");
  EXPECT_EQ(stack.takeDepth(), 2);
  EXPECT_EQ(drain(stack), "x\rbc\r");
}

// Refused pushes, of text or of a file, must leave the five frames as they were, which the five
// "x" lines confirm.
TEST(TakeStack, FiveFramesAtMost) {
  Session s;
  GlobalFlags flags;
  TakeStack stack(s.pc.console, flags);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(stack.pushTextFrame("x"));
  EXPECT_TRUE(stack.full());
  EXPECT_FALSE(stack.pushTextFrame("y"));
  EXPECT_FALSE(stack.pushFileFrame(openFile(s.dir.write("F.CMD", "z"))));
  EXPECT_EQ(drain(stack), "x\rx\rx\rx\rx\r");
}

TEST(TakeStack, FileFramesReadBlockByBlock) {
  Session s;
  GlobalFlags flags;
  TakeStack stack(s.pc.console, flags);
  std::string contents;
  // The letters run in a cycle, so a piece lost or read twice between blocks would usually show as
  // a break in it.
  for (int i = 0; i < 300; ++i) contents.push_back(static_cast<char>('a' + i % 26));
  ASSERT_TRUE(stack.pushFileFrame(openFile(s.dir.write("BIG.CMD", contents))));
  EXPECT_EQ(drain(stack), contents + "\r");
}

// The nesting limit counts a command file until the command on its last
// line has run, however that line ends: a file whose last line TAKEs the
// file again meets the limit instead of taking its own place for ever.
TEST(TakeStack, AFileIsCountedWhileItsLastLineIsRead) {
  for (const char* contents : {"take self.cmd", "take self.cmd\r", "take self.cmd\n",
                               "take self.cmd\x1a" "more"}) {
    SCOPED_TRACE(contents);
    Session s;
    GlobalFlags flags;
    TakeStack stack(s.pc.console, flags);
    ASSERT_TRUE(stack.pushFileFrame(openFile(s.dir.write("SELF.CMD", contents))));
    std::string line;
    // All four endings reach the reader as a carriage return, whether it stood in the file,
    // replaced the line feed or was added at the end. The frame must still be there once that
    // character has been handed out.
    for (std::uint8_t c; (c = stack.readFrameChar()) != '\r';) line.push_back(static_cast<char>(c));
    EXPECT_EQ(line, "take self.cmd");
    EXPECT_EQ(stack.takeDepth(), 1);
  }
}

// A directory can be opened for reading, so the refusal has to come from pushFileFrame and not
// from open.
TEST(TakeStack, OnlyRegularFilesOfCommandFileSizeAreTaken) {
  Session s;
  GlobalFlags flags;
  TakeStack stack(s.pc.console, flags);
  std::filesystem::create_directory(s.dir.path() / "SUB");
  EXPECT_FALSE(stack.pushFileFrame(openFile(s.dir.path() / "SUB")));
  const auto huge = s.dir.write("HUGE.CMD", "");
  // Resizing gives the file its length without writing the data, one byte over the limit.
  std::filesystem::resize_file(huge, TakeStack::kMaxFileSize + 1);
  EXPECT_FALSE(stack.pushFileFrame(openFile(huge)));
  EXPECT_TRUE(stack.empty());
}

}  // namespace
}  // namespace varlin
