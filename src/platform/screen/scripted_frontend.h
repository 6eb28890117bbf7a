#pragma once
// A frontend whose keys come from a script given up front, for tests and for
// a second PC in one process. It draws nothing; the test reads `Video`.

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/frontend.h"

namespace varlin {

class ScriptedFrontend : public Frontend {
 public:
  ScriptedFrontend() = default;
  // Keys typed as these bytes, through the key table.
  explicit ScriptedFrontend(std::string_view typed) { type(typed); }

  void type(std::string_view typed);
  void typeKey(const KeyEvent& key) { script_.push_back(key); }
  // Keys that come only once `ready` says so (asked from the program's own
  // thread, whenever it looks at an empty keyboard); the input ends after
  // them. Several such stages come one after another, each asked only once
  // the keys before it have been taken.
  void typeWhen(std::function<bool()> ready, std::string_view typed);
  void typeKeysWhen(std::function<bool()> ready, std::vector<KeyEvent> keys);
  // When set, the script's end is the end of input; otherwise waits with a
  // deadline time out as though no key came.
  void setEndsInput(bool ends) { endsInput_ = ends; }

  bool fullScreen() const override { return true; }
  int inputFd() const override { return -1; }
  void pumpInput(Keyboard& keyboard) override;
  void present(const Video&) override { ++presents_; }
  void consoleText(std::string_view text) override { console_.append(text); }

  // Everything written through the console so far.
  const std::string& consoleOutput() const { return console_; }
  int presents() const { return presents_; }

 private:
  std::vector<KeyEvent> script_;
  size_t next_ = 0;
  struct Stage {
    std::function<bool()> ready;
    std::vector<KeyEvent> keys;
  };
  std::deque<Stage> later_;
  bool endsInput_ = true;
  std::string console_;
  int presents_ = 0;
};

}  // namespace varlin
