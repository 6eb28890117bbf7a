#include "platform/screen/key_decoder.h"

#include <optional>

#include "platform/screen/ascii.h"
#include "platform/screen/cp437.h"
#include "platform/screen/key_table.h"

namespace varlin {
namespace {

bool isParameterOrIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Numbers of a sequence's parameter part ("1;5"); nothing when it has
// anything else in it (private markers, sub-parameters, intermediates) or
// more numbers than keys use.
struct Params {
  int count = 0;
  int values[2] = {1, 1};
};
std::optional<Params> parseParams(std::span<const std::uint8_t> bytes) {
  Params params;
  if (bytes.empty()) return params;
  int value = -1;  // -1: empty field, which means the default
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == ';') {
      if (params.count == 2) return std::nullopt;
      if (value >= 0) params.values[params.count] = value;
      ++params.count;
      value = -1;
    } else if (bytes[i] >= '0' && bytes[i] <= '9') {
      // Capped: the size only has to stay unmistakably "not a key".
      value = value < 0 ? 0 : value;
      if (value < 10000) value = value * 10 + (bytes[i] - '0');
    } else {
      return std::nullopt;
    }
  }
  return params;
}

std::size_t utf8Length(std::uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

}  // namespace

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, std::vector<KeyEvent>& out) {
  for (std::uint8_t b : bytes) step(b, out);
}

void KeyDecoder::emit(const KeyEvent& key, std::vector<KeyEvent>& out) { out.push_back(key); }

void KeyDecoder::hold(std::uint8_t byte) { pending_[length_++] = byte; }

void KeyDecoder::clear() {
  length_ = 0;
  altPrefix_ = false;
}

void KeyDecoder::reset() {
  clear();
  discarding_ = false;
}

int KeyDecoder::waitMs() const {
  if (length_ == 0) return discarding_ ? kSequenceWaitMs : 0;
  if (length_ == 1 && pending_[0] == ascii::kEsc) return kLoneEscWaitMs;
  return kSequenceWaitMs;
}

void KeyDecoder::step(std::uint8_t b, std::vector<KeyEvent>& out) {
  if (discarding_) {
    if (isParameterOrIntermediate(b)) return;
    discarding_ = false;
    if (isFinal(b)) return;
  }
  if (length_ == 0) {
    if (b == ascii::kEsc || (utf8_ && b >= 0xC2 && b <= 0xF4)) {
      hold(b);
      return;
    }
    emit(keyForByte(b), out);
    return;
  }
  if (pending_[0] == ascii::kEsc)
    stepEscape(b, out);
  else
    stepUtf8(b, out);
}

void KeyDecoder::stepEscape(std::uint8_t b, std::vector<KeyEvent>& out) {
  const KeyEvent escKey = keyForByte(ascii::kEsc);
  if (length_ == 1) {
    if (b == '[' || b == 'O') {
      hold(b);
      return;
    }
    if (b == ascii::kEsc && !altPrefix_) {
      altPrefix_ = true;
      return;
    }
    if (altPrefix_) {
      // ESC ESC x: the Esc key, then ESC x as usual.
      altPrefix_ = false;
      emit(escKey, out);
      stepEscape(b, out);
      return;
    }
    clear();
    if (auto key = keyForAltByte(b)) {
      emit(*key, out);
    } else {
      emit(escKey, out);
      step(b, out);
    }
    return;
  }

  const bool csi = pending_[1] == '[';
  const bool linuxConsole = csi && length_ == 3 && pending_[2] == '[';
  if (csi && length_ == 2 && b == '[') {
    hold(b);
    return;
  }
  if (isFinal(b)) {
    if (linuxConsole) {
      const bool alt = altPrefix_;
      clear();
      if (auto key = keyForLinuxConsole(b)) {
        if (alt) key->shiftState |= kShiftAlt;
        emit(*key, out);
      }
    } else if (csi) {
      finishCsi(b, out);
    } else {
      finishSs3(b, out);
    }
    return;
  }
  const bool acceptable = csi ? isParameterOrIntermediate(b) && !linuxConsole
                              : (b >= '0' && b <= '9') || b == ';';
  if (acceptable) {
    if (length_ == kMaxSequence) {
      clear();
      discarding_ = true;
    } else {
      hold(b);
    }
    return;
  }
  // The sequence is broken: what was held is given up as flush would, and
  // the byte starts afresh, so the keys after it are not lost.
  flush(out);
  step(b, out);
}

void KeyDecoder::finishCsi(std::uint8_t final, std::vector<KeyEvent>& out) {
  const auto params = parseParams(std::span(pending_).subspan(2, length_ - 2));
  const bool alt = altPrefix_;
  clear();
  if (!params) return;
  std::uint8_t mods = modifiersFromParam(params->values[1]);
  if (alt) mods |= kModAlt;
  if (auto key = keyForCsi(params->values[0], mods, final)) emit(*key, out);
}

void KeyDecoder::finishSs3(std::uint8_t final, std::vector<KeyEvent>& out) {
  // ESC O 5 A and ESC O 1 ; 5 A both mean Ctrl-Up: the last number is the
  // modifier.
  const auto params = parseParams(std::span(pending_).subspan(2, length_ - 2));
  const bool alt = altPrefix_;
  clear();
  if (!params) return;
  const int modifier = params->count == 2 ? params->values[1] : params->values[0];
  std::uint8_t mods = modifiersFromParam(modifier);
  if (alt) mods |= kModAlt;
  if (auto key = keyForSs3(mods, final)) emit(*key, out);
}

void KeyDecoder::stepUtf8(std::uint8_t b, std::vector<KeyEvent>& out) {
  if ((b & 0xC0) != 0x80) {
    flush(out);
    step(b, out);
    return;
  }
  hold(b);
  const std::size_t need = utf8Length(pending_[0]);
  if (length_ < need) return;
  char32_t cp = pending_[0] & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < need; ++i) cp = (cp << 6) | (pending_[i] & 0x3F);
  const char32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
  const bool valid = cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
  if (!valid) {
    flush(out);
    return;
  }
  clear();
  // A character the PC cannot type is dropped, not turned into a wrong one.
  if (auto byte = cp437UpperByte(cp)) emit(keyForByte(*byte), out);
}

void KeyDecoder::flush(std::vector<KeyEvent>& out) {
  discarding_ = false;
  if (length_ == 0) return;
  if (pending_[0] == ascii::kEsc) {
    if (altPrefix_) emit(keyForByte(ascii::kEsc), out);
    if (length_ == 1) {
      emit(keyForByte(ascii::kEsc), out);
    } else if (length_ == 2) {
      // ESC [ or ESC O with nothing after it: Alt-[ or Alt-O.
      if (auto key = keyForAltByte(pending_[1])) emit(*key, out);
    }
    // A longer, unfinished sequence means nothing; it is dropped.
  } else {
    // Not UTF-8 after all: the bytes as they came.
    for (std::size_t i = 0; i < length_; ++i) emit(keyForByte(pending_[i]), out);
  }
  clear();
}

}  // namespace varlin
