/*
 * Feeds prepared keys to a Keyboard as it has room: first the script, then a second batch held
 * back until its condition is true, and after both the end of input if that is wanted.
 */
#include "platform/scripted_frontend.h"

#include "platform/key_table.h"

namespace varlin {

void ScriptedFrontend::type(std::string_view typed) {
  for (char c : typed) script_.push_back(keyForByte(static_cast<std::uint8_t>(c)));
}

void ScriptedFrontend::typeWhen(std::function<bool()> ready, std::string_view typed) {
  laterReady_ = std::move(ready);
  for (char c : typed) later_.push_back(keyForByte(static_cast<std::uint8_t>(c)));
}

void ScriptedFrontend::pumpInput(Keyboard& keyboard) {
  while (next_ < script_.size() && keyboard.room() > 0) keyboard.push(script_[next_++]);
  if (next_ < script_.size()) return;
  if (laterReady_) {
    if (!laterReady_()) return;
    // Dropped once true, so later pumps neither ask again nor wait on it.
    laterReady_ = nullptr;
    for (const KeyEvent& key : later_) keyboard.push(key);
    later_.clear();
  }
  if (endsInput_) keyboard.setEndOfInput();
}

}  // namespace varlin
