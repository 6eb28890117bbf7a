#pragma once
// Splits the byte stream from a terminal into keys: typed characters, escape
// sequences for named keys, ESC-prefixed Alt keys, and (on a UTF-8 terminal)
// multi-byte characters. What each one means is the key table's business;
// this is only the grammar.
//
// A sequence may end a read half-way; its bytes are kept until the next
// feed. The caller decides when the input has paused long enough (waitMs)
// and then calls flush: a lone ESC is then the Esc key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/screen/keyboard.h"

namespace varlin {

class KeyDecoder {
 public:
  // Longest sequence kept; longer ones are dropped as they arrive.
  static constexpr std::size_t kMaxSequence = 32;
  // How long to wait for the rest of a sequence: a lone ESC is a key of its
  // own unless more follows at once; a sequence already begun (ESC [, ESC O,
  // a UTF-8 lead byte) is given longer to complete over a slow link.
  static constexpr int kLoneEscWaitMs = 25;
  static constexpr int kSequenceWaitMs = 250;

  // `utf8`: the terminal sends UTF-8; characters above ASCII become the PC's
  // code page 437 bytes. Otherwise bytes above 127 are taken as they are.
  explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}

  // Decodes the bytes, appending keys to `out`. Never gives more keys than
  // bytes given (with those still pending from before).
  void feed(std::span<const std::uint8_t> bytes, std::vector<KeyEvent>& out);
  // The input has paused: what is pending is decided now.
  void flush(std::vector<KeyEvent>& out);
  // Forgets anything half-read.
  void reset();

  // Bytes held for an unfinished sequence.
  std::size_t pendingBytes() const { return length_ + (altPrefix_ ? 1 : 0); }
  // How long to wait for more before flush; 0 when nothing is pending.
  int waitMs() const;

 private:
  void step(std::uint8_t byte, std::vector<KeyEvent>& out);
  void stepEscape(std::uint8_t byte, std::vector<KeyEvent>& out);
  void stepUtf8(std::uint8_t byte, std::vector<KeyEvent>& out);
  void finishCsi(std::uint8_t final, std::vector<KeyEvent>& out);
  void finishSs3(std::uint8_t final, std::vector<KeyEvent>& out);
  void emit(const KeyEvent& key, std::vector<KeyEvent>& out);
  void hold(std::uint8_t byte);
  void clear();

  bool utf8_;
  std::array<std::uint8_t, kMaxSequence> pending_{};
  std::size_t length_ = 0;
  // ESC ESC: Alt with a named key, as some terminals send it.
  bool altPrefix_ = false;
  // Inside a sequence that grew too long: its remaining bytes are dropped.
  bool discarding_ = false;
};

}  // namespace varlin
