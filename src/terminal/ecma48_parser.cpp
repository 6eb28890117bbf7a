/*
 * Sorts a byte stream into text, controls and complete sequences with a state machine that keeps
 * its place between calls. Strings are dealt with first, then the bytes that act in every other
 * state (ESC, CAN, SUB, controls, DEL), and only then is a byte handed to the ESC or CSI rules.
 * Those gather parameters and intermediates in the members, which the caller must read after a
 * dispatch and before the next ESC clears them.
 */
#include "terminal/ecma48_parser.h"

#include "platform/screen/ascii.h"

namespace varlin {
namespace {

using ascii::kBel;
using ascii::kCan;
using ascii::kDel;
using ascii::kEsc;
using ascii::kSub;

bool isIntermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

Ecma48Parser::Action Ecma48Parser::feedOther(std::uint8_t c) {
  // Inside strings everything up to the terminator is swallowed, controls
  // included.
  switch (state_) {
    case State::OscString:
    case State::OtherString:
      if (c == kEsc) {
        state_ = State::StringEscape;
      } else if (c == kCan || c == kSub || (c == kBel && state_ == State::OscString)) {
        // A cancel inside a string ends it silently; elsewhere the same byte is also reported as
        // Execute.
        state_ = State::Ground;
      }
      return Action::None;
    case State::StringEscape:
      if (c == '\\') {
        state_ = State::Ground;
        return Action::None;
      }
      // Not ST: the string ended at the ESC, which begins a sequence.
      state_ = State::Escape;
      beginSequence();
      // Goes one level deep only, since the state is now Escape. A second ESC here simply begins
      // again.
      return feedOther(c);
    default:
      break;
  }
  if (c == kEsc) {
    state_ = State::Escape;
    beginSequence();
    return Action::None;
  }
  if (c == kCan || c == kSub) {
    state_ = State::Ground;
    return Action::Execute;
  }
  if (c < 0x20) return Action::Execute;  // even in the middle of a sequence
  if (c == kDel) return Action::None;    // a fill character, everywhere
  switch (state_) {
    case State::Ground:
      return Action::Print;
    case State::Escape:
    case State::EscapeIntermediate:
      return escape(c);
    default:
      return csi(c);
  }
}

// Only the first parameter needs zeroing; nextParam() clears each later one as it opens it.
// Entries from paramCount_ on may still hold values of earlier sequences.
void Ecma48Parser::beginSequence() {
  final_ = 0;
  private_ = 0;
  intermediateCount_ = 0;
  paramCount_ = 0;
  paramsFull_ = false;
  params_[0] = 0;
}

void Ecma48Parser::collect(std::uint8_t c) {
  if (intermediateCount_ < kMaxIntermediates) intermediates_[intermediateCount_++] = c;
}

Ecma48Parser::Action Ecma48Parser::escape(std::uint8_t c) {
  if (isIntermediate(c)) {
    collect(c);
    state_ = State::EscapeIntermediate;
    return Action::None;
  }
  // These introducers count only directly after ESC. Once an intermediate has come, as in ESC ( P,
  // the same letter is an ordinary final byte.
  if (state_ == State::Escape) {
    switch (c) {
      case '[':
        state_ = State::CsiEntry;
        return Action::None;
      case ']':
        state_ = State::OscString;
        return Action::None;
      case 'P':
      case 'X':
      case '^':
      case '_':
        state_ = State::OtherString;
        return Action::None;
      default:
        break;
    }
  }
  final_ = c;
  state_ = State::Ground;
  return Action::EscDispatch;
}

// Once the list is full, digits are dropped so that they cannot run on into the last kept value. A
// value of 6553 followed by 6 would be 65536 and is held at 65535.
void Ecma48Parser::digit(std::uint8_t c) {
  if (paramCount_ == 0) paramCount_ = 1;
  if (paramsFull_) return;
  std::uint16_t& value = params_[paramCount_ - 1];
  const unsigned next = value * 10u + (c - '0');
  value = next > kMaxValue ? kMaxValue : static_cast<std::uint16_t>(next);
}

void Ecma48Parser::nextParam() {
  // An empty first parameter still counts: ";5H" is row default, column 5.
  if (paramCount_ == 0) paramCount_ = 1;
  // The 32nd semicolon finds all 32 places taken and sets paramsFull_; the sequence is still
  // dispatched with the first 32.
  if (paramCount_ < kMaxParams)
    params_[paramCount_++] = 0;
  else
    paramsFull_ = true;  // what follows is dropped
}

Ecma48Parser::Action Ecma48Parser::csi(std::uint8_t c) {
  if (state_ == State::CsiIgnore) {
    if (isFinal(c)) state_ = State::Ground;
    return Action::None;
  }
  if (isFinal(c)) {
    final_ = c;
    state_ = State::Ground;
    return Action::CsiDispatch;
  }
  if (isIntermediate(c)) {
    if (intermediateCount_ == kMaxIntermediates) {
      state_ = State::CsiIgnore;
    } else {
      collect(c);
      state_ = State::CsiIntermediate;
    }
    return Action::None;
  }
  // 0x30..0x3F: parameter bytes, which may not follow an intermediate.
  if (state_ == State::CsiIntermediate) {
    state_ = State::CsiIgnore;
  } else if (c >= '0' && c <= '9') {
    digit(c);
    state_ = State::CsiParam;
  } else if (c == ';') {
    nextParam();
    state_ = State::CsiParam;
  } else if (c >= '<' && c <= '?' && state_ == State::CsiEntry) {
    private_ = c;
    // Leaving CsiEntry is what makes a second marker malformed.
    state_ = State::CsiParam;
  } else {
    // ':' sub-parameters, or a private marker after the first byte.
    state_ = State::CsiIgnore;
  }
  return Action::None;
}

}  // namespace varlin
