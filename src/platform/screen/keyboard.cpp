/*
 * A bounded first-in, first-out queue of key events: a full one refuses new keys and keeps those
 * it has, and an empty one gives nothing.
 */
#include "platform/screen/keyboard.h"

namespace varlin {

bool Keyboard::push(const KeyEvent& key) {
  if (queue_.size() >= kCapacity) return false;
  queue_.push_back(key);
  return true;
}

std::optional<KeyEvent> Keyboard::pop() {
  if (queue_.empty()) return std::nullopt;
  KeyEvent key = queue_.front();
  queue_.pop_front();
  return key;
}

std::optional<KeyEvent> Keyboard::peek() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.front();
}

bool Keyboard::dropThrough(std::uint8_t charCode) {
  for (auto key = queue_.begin(); key != queue_.end(); ++key) {
    if (key->charCode != charCode) continue;
    // `key + 1` takes the match too: of a, Ctrl-C, b only b stays.
    queue_.erase(queue_.begin(), key + 1);
    return true;
  }
  return false;
}

}  // namespace varlin
