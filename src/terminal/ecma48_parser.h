#pragma once
// The grammar of ECMA-48 control functions, as DEC's terminals parse it: a
// byte at a time it tells what the byte completes. Characters to show,
// control characters to carry out, ESC sequences and control sequences
// (CSI: parameters, intermediates, a private marker) come out whole; OSC,
// DCS, SOS, PM and APC strings are swallowed up to their terminator (ST,
// and for OSC also BEL); CAN and SUB cancel whatever has begun; ESC begins
// anew wherever it comes. So a sequence of any length that the terminal
// does not know leaves nothing behind. Nothing grows with the input: extra
// parameters and intermediates are dropped, values stop at 65535.
//
// A plain value: copying it keeps a sequence cut between two sessions.

#include <array>
#include <cstdint>

namespace varlin {

class Ecma48Parser {
 public:
  static constexpr int kMaxParams = 32;
  static constexpr int kMaxIntermediates = 2;
  static constexpr std::uint16_t kMaxValue = 65535;

  enum class Action : std::uint8_t {
    None,         // the byte was taken into a sequence or string
    Print,        // a character to show (0x20..0x7E)
    Execute,      // a control character to carry out
    EscDispatch,  // an ESC sequence is complete
    CsiDispatch,  // a control sequence is complete
  };

  // Takes a 7-bit byte (the caller decodes anything above).
  Action feed(std::uint8_t c) {
    // A control sequence's digits come most often after text: taken here.
    if (state_ == State::CsiParam && c >= '0' && c <= '9' && paramCount_ != 0 && !paramsFull_) {
      std::uint16_t& value = params_[paramCount_ - 1];
      const unsigned next = value * 10u + (c - '0');
      value = next > kMaxValue ? kMaxValue : static_cast<std::uint16_t>(next);
      return Action::None;
    }
    return feedOther(c);
  }
  // Back to text, whatever had begun.
  void reset() { state_ = State::Ground; }
  // Text, not inside a sequence or string.
  bool inGround() const { return state_ == State::Ground; }

  // Of the sequence just dispatched.
  std::uint8_t finalByte() const { return final_; }
  // '?', '>', '=' or '<' after CSI; 0 for none.
  std::uint8_t privateMarker() const { return private_; }
  int intermediateCount() const { return intermediateCount_; }
  // Intermediate i, 0 when there is none.
  std::uint8_t intermediate(int i = 0) const {
    return i < intermediateCount_ ? intermediates_[i] : 0;
  }
  // How many parameters the sequence held (0 when it had none at all).
  int paramCount() const { return paramCount_; }
  // Parameter i, with 0 or an absent one read as `fallback`.
  int param(int i, int fallback) const {
    const int value = i < paramCount_ ? params_[i] : 0;
    return value == 0 ? fallback : value;
  }
  const std::uint16_t* params() const { return params_.data(); }

 private:
  enum class State : std::uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,  // malformed: swallowed up to its final byte
    OscString,
    OtherString,   // DCS, SOS, PM, APC
    StringEscape,  // ESC inside a string: ST, or the start of a sequence
  };

  Action feedOther(std::uint8_t c);
  Action escape(std::uint8_t c);
  Action csi(std::uint8_t c);
  void beginSequence();
  void collect(std::uint8_t c);
  void digit(std::uint8_t c);
  void nextParam();

  State state_ = State::Ground;
  std::uint8_t final_ = 0;
  std::uint8_t private_ = 0;
  std::uint8_t intermediateCount_ = 0;
  std::array<std::uint8_t, kMaxIntermediates> intermediates_{};
  int paramCount_ = 0;
  bool paramsFull_ = false;  // parameters past the last kept are dropped
  std::array<std::uint16_t, kMaxParams> params_{};
};

}  // namespace varlin
