// SHOW MACRO: the macros in alphabetical order, bodies with their control
// characters in octal.

#include <gtest/gtest.h>

#include "support/console_reply.h"
#include "support/session.h"

namespace varlin {
namespace {

using testing::replyTo;
using testing::Session;

constexpr const char* kIbmLine =
    " IBM = set timer on\\15set parity mark\\15set local-echo on\\15set handshake xon\\15"
    "set flow none\\15";

TEST(ShowMacro, ListsOnlyIbmAtStart) {
  Session s("show macro\r");
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "show macro\r"), std::string(kIbmLine) + "\r\n");
}

TEST(ShowMacro, ListsDefinedMacrosInOrderWithControlCharactersInOctal) {
  Session s("define zz a,b\rdefine ab x\x01y\x1ez\rshow macro\r");
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "show macro\r"),
            " AB = x\\1y\\36z\r\n" + std::string(kIbmLine) + "\r\n ZZ = a\\15b\r\n");
}

TEST(ShowMacro, ShowsEightBitBytesReducedToSevenBits) {
  Session s("show macro\r");
  s.program.macros.define("HI", "\xC1\x8D\x8A!\xFF");
  s.program.run();
  // 0xC1 is "A"; 0x8D 0x8A is a CR LF, a line end; 0xFF is DEL.
  EXPECT_NE(replyTo(s.console(), "show macro\r").find(" HI = A\r\n!\\177\r\n"),
            std::string::npos);
}

TEST(ShowMacro, AnythingAfterItIsNotConfirmed) {
  Session s("show macro ibm\r");
  s.program.run();
  EXPECT_EQ(replyTo(s.console(), "show macro ibm\r"), "?Not confirmed");
}

}  // namespace
}  // namespace varlin
