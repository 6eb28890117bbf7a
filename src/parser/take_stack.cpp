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

bool TakeStack::empty() const {
  for (int i = 0; i < depth_; ++i)
    if (!frames_[i].ended) return false;
  return true;
}

void TakeStack::dropEnded() {
  while (depth_ > 0 && frames_[depth_ - 1].ended) pop();
}

bool TakeStack::abandonAllButCommandLine() {
  bool unread = false;
  while (depth_ > 0 && !frames_[depth_ - 1].commandLine) {
    unread = unread || !frames_[depth_ - 1].ended;
    pop();
  }
  return unread;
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

bool TakeStack::pushCommandLine(std::string_view text) {
  if (!pushTextFrame(text)) return false;
  frames_[depth_ - 1].commandLine = true;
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

std::uint8_t TakeStack::endFrame(TakeFrame& frame) {
  // Popped now, a file's last command would run with the file already off
  // the stack, and a file that TAKEs itself there would replace itself
  // for ever instead of meeting the nesting limit.
  if (frame.frameKind == TakeFrame::Kind::File && frame.lineOpen) {
    frame.ended = true;
    frame.lineOpen = false;
  } else {
    pop();
  }
  return '\r';
}

void TakeStack::pop() {
  TakeFrame& frame = frames_[depth_ - 1];
  if (frame.fd >= 0) close(frame.fd);
  frame = TakeFrame{};
  --depth_;
}

std::uint8_t TakeStack::readFrameChar(bool echo) {
  const bool echoing = echo && flags_.takeEcho;
  for (;;) {
    dropEnded();
    if (depth_ == 0) return '\r';
    TakeFrame& frame = frames_[depth_ - 1];
    if (frame.leftInSource == 0) return endFrame(frame);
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
    if (ch == ascii::kCtrlZ) return endFrame(frame);  // ends the source, whatever follows
    const bool lineFeedAlone = ch == '\n' && frame.lastChar != '\r';
    frame.lastChar = ch;
    frame.lineOpen = ch != '\r' && ch != '\n';
    // A file written on Linux ends its lines with LF alone: that LF is the
    // line's CR. The LF of a CR LF pair is dropped.
    if (lineFeedAlone) {
      if (echoing) console_.print("\r\n");
      return '\r';
    }
    if (ch == '\n' && !echoing) continue;
    if (ch == ';') return ch;  // the parser shows the comment as it reads it
    if (echoing) console_.putChar(ch);
    return ch;
  }
}

}  // namespace varlin
