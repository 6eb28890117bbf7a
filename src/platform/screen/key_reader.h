#pragma once
// Keys from a terminal descriptor: reads what has arrived, decodes it through
// the key decoder and queues the keys. The one wait it makes is the short one
// for the rest of an escape sequence that has begun to arrive.

#include <vector>

#include "platform/screen/key_decoder.h"
#include "platform/screen/keyboard.h"

namespace varlin {

class KeyReader {
 public:
  KeyReader(int fd, bool utf8) : fd_(fd), decoder_(utf8) {}

  int fd() const { return fd_; }
  // Reads what is waiting and queues keys, never more than the keyboard has
  // room for. On end of file or a read error (the terminal went away) sets
  // the keyboard's end of input.
  void pump(Keyboard& keyboard);
  // Forgets a half-read sequence (the terminal was handed to a child).
  void reset() { decoder_.reset(); }

 private:
  enum class ReadResult { Data, Nothing, Ended };
  ReadResult readInto(Keyboard& keyboard);
  void queue(Keyboard& keyboard);

  int fd_;
  KeyDecoder decoder_;
  std::vector<KeyEvent> keys_;
};

}  // namespace varlin
