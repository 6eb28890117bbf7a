/*
 * Feeds a keyboard from a fixed script, then from stages that each wait for a condition. Every
 * pump resumes the script where a full keyboard stopped it, and the input ends once script and
 * stages are used up.
 */
#include "platform/screen/scripted_frontend.h"

#include "platform/screen/key_table.h"

namespace varlin {

void ScriptedFrontend::type(std::string_view typed) {
  for (char c : typed) script_.push_back(keyForByte(static_cast<std::uint8_t>(c)));
}

void ScriptedFrontend::typeWhen(std::function<bool()> ready, std::string_view typed) {
  std::vector<KeyEvent> keys;
  for (char c : typed) keys.push_back(keyForByte(static_cast<std::uint8_t>(c)));
  typeKeysWhen(std::move(ready), std::move(keys));
}

void ScriptedFrontend::typeKeysWhen(std::function<bool()> ready, std::vector<KeyEvent> keys) {
  later_.push_back({std::move(ready), std::move(keys)});
}

void ScriptedFrontend::pumpInput(Keyboard& keyboard) {
  const bool typed = next_ < script_.size();
  while (next_ < script_.size() && keyboard.room() > 0) keyboard.push(script_[next_++]);
  if (next_ < script_.size()) return;
  // Script keys went out in this call, so the first stage is left for a later one.
  if (typed && !later_.empty()) return;
  while (!later_.empty()) {
    if (!later_.front().ready()) return;
    const bool stageTyped = !later_.front().keys.empty();
    for (const KeyEvent& key : later_.front().keys) keyboard.push(key);
    later_.pop_front();
    // The next stage is asked once these keys have been taken.
    if (stageTyped && !later_.empty()) return;
  }
  // This may come with the last keys still queued; Keyboard reports the end only when they are
  // gone.
  if (endsInput_) keyboard.setEndOfInput();
}

}  // namespace varlin
