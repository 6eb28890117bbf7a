#include "parser/take_stack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/screen/ascii.h"

namespace varlin {

TakeStack::~TakeStack() { clear(); }

void TakeStack::clear() {
  while (depth_ > 0) pop();
}

bool TakeStack::pushFileFrame(int fd) {
  struct stat info {};
  if (depth_ == kMaxDepth || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxFileSize) {
    close(fd);
    return false;
  }
  TakeFrame& frame = frames_[depth_++];
  frame = TakeFrame{};
  frame.frameKind = TakeFrame::Kind::File;
  frame.fd = fd;
  frame.leftInSource = static_cast<std::uint64_t>(info.st_size);
  if (flags_.takeEcho) console_.print("\r\n");
  readBlock(frame);
  return true;
}

bool TakeStack::pushTextFrame(std::string_view text) {
  if (depth_ == kMaxDepth) return false;
  TakeFrame& frame = frames_[depth_++];
  frame = TakeFrame{};
  frame.frameKind = TakeFrame::Kind::Text;
  frame.text.assign(text);
  frame.leftInBuffer = frame.text.size();
  frame.leftInSource = frame.text.size();
  return true;
}

void TakeStack::readBlock(TakeFrame& frame) {
  std::size_t got = 0;
  while (got < frame.buffer.size()) {
    const ssize_t n = read(frame.fd, frame.buffer.data() + got, frame.buffer.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  // A file that shrank or failed to read ends where its data ends, so no
  // stale buffer contents are ever run as commands.
  if (got < frame.buffer.size() && frame.leftInSource > got) frame.leftInSource = got;
  frame.leftInBuffer = frame.buffer.size();
  frame.readPosition = 0;
}

void TakeStack::pop() {
  TakeFrame& frame = frames_[depth_ - 1];
  if (frame.fd >= 0) close(frame.fd);
  frame = TakeFrame{};
  --depth_;
}

std::uint8_t TakeStack::readFrameChar() {
  for (;;) {
    if (depth_ == 0) return '\r';
    TakeFrame& frame = frames_[depth_ - 1];
    if (frame.leftInSource == 0) {
      pop();
      return '\r';
    }
    std::uint8_t ch;
    if (frame.frameKind == TakeFrame::Kind::File) {
      if (frame.leftInBuffer == 0) readBlock(frame);
      if (frame.leftInSource == 0) continue;
      ch = frame.buffer[frame.readPosition++];
    } else {
      ch = static_cast<std::uint8_t>(frame.text[frame.readPosition++]);
    }
    --frame.leftInBuffer;
    --frame.leftInSource;
    if (ch == ascii::kCtrlZ) {  // ends the source, whatever follows
      pop();
      return '\r';
    }
    const bool lineFeedAlone = ch == '\n' && frame.lastChar != '\r';
    frame.lastChar = ch;
    // A file written on Linux ends its lines with LF alone: that LF is the
    // line's CR. The LF of a CR LF pair is dropped.
    if (lineFeedAlone) {
      if (flags_.takeEcho) console_.print("\r\n");
      return '\r';
    }
    if (ch == '\n' && !flags_.takeEcho) continue;
    if (ch == ';') return ch;  // the parser shows the comment as it reads it
    if (flags_.takeEcho) console_.putChar(ch);
    return ch;
  }
}

}  // namespace varlin
