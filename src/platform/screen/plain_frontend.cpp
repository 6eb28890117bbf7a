#include "platform/screen/plain_frontend.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/screen/key_table.h"

namespace varlin {
namespace {

// Output is handed on in pieces of about this size, or sooner when the
// program is about to wait.
constexpr std::size_t kOutputChunk = 4096;
constexpr std::size_t kReadChunk = 512;

}  // namespace

void PlainFrontend::pumpInput(Keyboard& keyboard) {
  const std::size_t room = keyboard.room();
  if (room == 0) return;
  pollfd p{inputFd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  std::array<unsigned char, kReadChunk> buffer;
  ssize_t n;
  do n = read(inputFd_, buffer.data(), std::min(room, buffer.size()));
  while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    // The input ends with a line end, as a command file does: a last line
    // without one is still run.
    if (lineOpen_) keyboard.push(keyForByte('\r'));
    lineOpen_ = false;
    keyboard.setEndOfInput();
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    const unsigned char byte = buffer[i];
    // Lines end in LF (or CR LF) in a file; the key that ends a line is Enter.
    const bool lfAfterCr = byte == '\n' && afterCr_;
    afterCr_ = byte == '\r';
    if (lfAfterCr) continue;
    lineOpen_ = byte != '\r' && byte != '\n';
    keyboard.push(keyForByte(byte == '\n' ? '\r' : byte));
  }
}

void PlainFrontend::present(const Video&) {
  flushLine();
  flushOutput();
}

void PlainFrontend::consoleText(std::string_view text) {
  for (char c : text) put(static_cast<unsigned char>(c));
}

void PlainFrontend::put(unsigned char ch) {
  switch (ch) {
    case '\r':
      column_ = 0;
      return;
    case '\n':
      endLine();
      return;
    case '\b':
      if (column_ > 0) --column_;
      return;
    default:
      break;
  }
  // Other control characters (BEL, ESC, ...) would be terminal controls in
  // the output, not text: they are left out, and so are the C1 controls,
  // which a terminal may take as ESC and a letter (0x9B as CSI).
  if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return;
  if (column_ >= kMaxLine) endLine();
  if (column_ < line_.size()) {
    if (column_ < written_ && static_cast<unsigned char>(line_[column_]) != ch) rewrite_ = true;
    line_[column_] = static_cast<char>(ch);
  } else {
    line_.resize(column_, ' ');
    line_.push_back(static_cast<char>(ch));
  }
  ++column_;
}

void PlainFrontend::endLine() {
  // Blanks left at the end by erasing (BS, space, BS) are not part of the
  // line; those already written out stay.
  std::size_t end = line_.find_last_not_of(' ');
  end = end == std::string::npos ? 0 : end + 1;
  line_.resize(std::max(end, rewrite_ ? std::size_t{0} : written_));
  flushLine();
  write("\n");
  // LF keeps the column, as it does on the screen.
  line_.clear();
  written_ = 0;
  rewrite_ = false;
  if (column_ >= kMaxLine) column_ = 0;
}

void PlainFrontend::flushLine() {
  if (rewrite_) {
    write("\r");
    write(line_);
    rewrite_ = false;
  } else if (written_ < line_.size()) {
    write(std::string_view(line_).substr(written_));
  }
  written_ = line_.size();
}

void PlainFrontend::write(std::string_view text) {
  out_.append(text);
  if (out_.size() >= kOutputChunk) flushOutput();
}

void PlainFrontend::flushOutput() {
  std::size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = ::write(outputFd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reader has gone; the text has nowhere to go
    done += static_cast<std::size_t>(n);
  }
  out_.clear();
}

}  // namespace varlin
