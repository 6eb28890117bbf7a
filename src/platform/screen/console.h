#pragma once
// DOS console output: characters and texts written in teletype fashion to the
// screen, with DOS's expansion of TAB to the next multiple of 8.

#include <cstdint>
#include <string_view>

#include "platform/screen/frontend.h"
#include "platform/screen/video.h"

namespace varlin {

class Console {
 public:
  Console(Video& video, Frontend& frontend) : video_(video), frontend_(frontend) {}

  void putChar(std::uint8_t ch);
  // Writes every byte of the text, "$" included (`printCounted`).
  void print(std::string_view text);

 private:
  void emit(std::uint8_t ch);
  Video& video_;
  Frontend& frontend_;
};

}  // namespace varlin
