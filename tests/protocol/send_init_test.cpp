/*
 * Checks how a Send-Init block is built from the link's settings, and how a peer's block changes
 * them. Blocks are plain strings in which a number such as a packet length is written as the
 * character 32 higher, so 94 is "~". LinkParams holds the settings and the values settled,
 * PacketState the repeat prefix and the data length. Building reads both and applying a block
 * updates both, so table cases start from fresh ones and old values are planted only on purpose.
 * The last test passes an offer and its answer between two sides.
 */
#include "protocol/send_init.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "support/side_settings.h"

namespace varlin {
namespace {

using testing::basicLink;

std::span<const std::uint8_t> asSpan(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Cuts the result to the count buildInitParams returns, so a refusal, which returns 0, shows as an
// empty string.
std::string build(const LinkParams& link, const PacketState& state) {
  std::array<std::uint8_t, kExtendedInitParamCount> out{};
  const std::size_t n = buildInitParams(link, state, out);
  return std::string(out.begin(), out.begin() + n);
}

// From start-up this side offers the CRC, a window of 31 and long packets
// of 9024 (CAPAS both bits, WINDO "?", MAXLX 94 and 94); with the basic
// values the block is the nine fields alone.
TEST(BuildInitParams, DefaultBlock) {
  EXPECT_EQ(build(LinkParams{}, PacketState{}), "~- @-#Y3~&?~~");
  EXPECT_EQ(build(basicLink(), PacketState{}), "~- @-#Y1~");
}

// Length 40, time-out 5 and pad count 4 become "H", "%" and "$" by adding 32. The pad character
// has bit 64 flipped instead, 127 giving "?" (63). The prefixes and the check digit stand as
// themselves, and a repeat prefix of 0 is sent as a blank.
TEST(BuildInitParams, FieldsFollowTheSettings) {
  LinkParams link = basicLink();
  link.recvPacketLen = 40;
  link.recvTimeout = 5;
  link.recvPadCount = 4;
  link.recvPadChar = 127;
  link.sendQuote = '!';
  link.eightBitQuote = '&';
  link.blockCheckType = 3;
  PacketState state;
  state.repeatPrefix = 0;
  EXPECT_EQ(build(link, state), "H%$?-!&3 ");
}

// CAPAS is the sum of 2 for long packets and 4 for a window, plus 32: a double quote, "$", or "&"
// for both. WINDO follows, then MAXLX as two base-95 digits, so 2000 is 21 and 5, written "5%".
// With either feature set all four characters go out, which keeps MAXLX at its place.
TEST(BuildInitParams, ExtensionFieldsOnlyWhenSet) {
  LinkParams link = basicLink();
  link.longPacketsSetting = 9024;  // 94 * 95 + 94
  EXPECT_EQ(build(link, PacketState{}), "~- @-#Y1~\"!~~");
  link.longPacketsSetting = 2000;  // 21 * 95 + 5
  EXPECT_EQ(build(link, PacketState{}), "~- @-#Y1~\"!5%");
  link.windowSetting = 31;  // both bits, WINDO "?"
  EXPECT_EQ(build(link, PacketState{}), "~- @-#Y1~&?5%");
  link.longPacketsSetting = 0;
  link.windowSetting = 8;  // the window bit, blank MAXLX
  EXPECT_EQ(build(link, PacketState{}), "~- @-#Y1~$(  ");
  // The block now needs 13 characters. Nine places would hold the basic fields, but the build is
  // refused whole rather than cut short.
  std::array<std::uint8_t, kInitParamCount> nine{};
  EXPECT_EQ(buildInitParams(link, PacketState{}, nine), 0u);
  // A window of 1 is no window, so with long packets off too the extension is left out.
  link.windowSetting = 1;
  EXPECT_EQ(build(link, PacketState{}), "~- @-#Y1~");
}

// What the other side's fields after the ninth settle, this side offering
// long packets up to `ours` and a window of `ourWindow`.
TEST(ApplyInitParams, ExtensionSettlesTheSmallerValues) {
  struct Case {
    const char* name;
    std::uint16_t ours;
    std::uint8_t ourWindow;
    std::string theirs;
    std::uint16_t inUse;
    std::uint8_t windowInUse;
  };
  const std::string nine = "~- @-#Y1~";
  // CAPAS "#" is 3: bit 2 offers long packets, and bit 1 says another CAPAS character follows,
  // which moves WINDO and MAXLX one place on. "%" is 5, the window bit with the same continuation,
  // so its WINDO is "*", 10. A feature needs both sides: otherwise long packets settle at 0 and
  // the window at 1. Long packets offered with MAXLX missing, incomplete or blank mean 500.
  const Case cases[] = {
      {"nine fields", 9024, 31, nine, 0, 1},
      {"long packets up to 2000", 9024, 1, nine + "\"!5%", 2000, 1},
      {"ours the smaller", 1000, 1, nine + "\"!~~", 1000, 1},
      {"no MAXLX: 500", 9024, 1, nine + "\"!", 500, 1},
      {"one MAXLX field only: 500", 9024, 1, nine + "\"!5", 500, 1},
      {"blank MAXLX: 500", 9024, 1, nine + "\"!  ", 500, 1},
      {"a second CAPAS character", 9024, 1, nine + "# !5%", 2000, 1},
      {"window only, this side long packets only", 9024, 1, nine + "$?  ", 0, 1},
      {"a control character as CAPAS", 9024, 31, nine + "\x02" "!5%", 0, 1},
      {"WINDO a control character: 1", 9024, 31, nine + "&\x05" "5%", 2000, 1},
      {"this side off", 0, 1, nine + "&?5%", 0, 1},
      {"window 8 against 31", 0, 31, nine + "$(  ", 0, 8},
      {"both, this side's window the smaller", 9024, 4, nine + "&?~~", 9024, 4},
      {"window after a second CAPAS character", 0, 31, nine + "% *  ", 0, 10},
      {"window bit without WINDO: 1", 0, 31, nine + "$", 0, 1},
      {"WINDO above 31: 31", 0, 31, nine + "$~  ", 0, 31},
      {"WINDO blank: 1", 0, 31, nine + "$   ", 0, 1},
      {"WINDO without the window bit", 0, 31, nine + " ?  ", 0, 1},
      {"long packets offered, window not", 0, 31, nine + "\"?~~", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkParams link;
    link.longPacketsSetting = c.ours;
    link.windowSetting = c.ourWindow;
    // Neither planted value is an expected result, so a case settling at 0 and 1 proves that both
    // were written and not just left alone.
    link.longPacketsInUse = 77;  // from an exchange before
    link.windowInUse = 9;
    PacketState state;
    applyInitParams(asSpan(c.theirs), link, state);
    EXPECT_EQ(link.longPacketsInUse, c.inUse);
    EXPECT_EQ(link.windowInUse, c.windowInUse);
    // The nine fields settle as they always have.
    LinkParams plain;
    // This second link gets the nine fields only. Once the two extension values are copied across,
    // the whole structs must be equal, so the extra characters can have changed nothing else.
    plain.longPacketsSetting = c.ours;
    plain.windowSetting = c.ourWindow;
    PacketState plainState;
    applyInitParams(asSpan(nine), plain, plainState);
    plain.longPacketsInUse = link.longPacketsInUse;
    plain.windowInUse = link.windowInUse;
    EXPECT_TRUE(plain == link);
  }
}

// Eight places are too few even for the nine basic fields.
TEST(BuildInitParams, RefusesTooSmallAPlace) {
  std::array<std::uint8_t, 8> small{};
  EXPECT_EQ(buildInitParams(LinkParams{}, PacketState{}, small), 0u);
}

// Settings as a previous exchange might have left them: none at its default.
LinkParams settledEarlier() {
  LinkParams link;
  link.sendPacketLen = 50;
  link.sendTimeout = 20;
  link.sendPadCount = 3;
  link.sendPadChar = 7;
  link.sendEol = 10;
  link.recvQuote = '!';
  link.eightBitQuote = '&';
  link.blockCheckType = 3;
  link.blockCheckSetting = 3;
  return link;
}

// An empty block resets values that an earlier exchange settled: the length goes from 50 back to
// 80. A field that is present behaves differently, as EachFieldRule shows, where MAXL 30 leaves a
// length of 94 alone.
TEST(ApplyInitParams, EmptyFieldGivesEveryDefault) {
  LinkParams link = settledEarlier();
  PacketState state;
  applyInitParams({}, link, state);
  EXPECT_EQ(link.sendPacketLen, 80);
  EXPECT_EQ(link.sendTimeout, 8);
  EXPECT_EQ(link.sendPadCount, 0);
  EXPECT_EQ(link.sendPadChar, 0);
  EXPECT_EQ(link.sendEol, 13);
  EXPECT_EQ(link.recvQuote, '#');
  EXPECT_EQ(link.eightBitQuote, 'Y');
  EXPECT_EQ(link.blockCheckType, 1);
  EXPECT_EQ(state.repeatPrefix, 0);
}

TEST(ApplyInitParams, DefaultPeerBlockLeavesDefaultsWithRepeatCounts) {
  LinkParams link;
  PacketState state;
  // Cleared first, so the "~" expected below can only come from the peer's block.
  state.repeatPrefix = 0;
  applyInitParams(asSpan("~- @-#Y1~"), link, state);
  EXPECT_EQ(link.sendPacketLen, 94);
  EXPECT_EQ(link.sendTimeout, 18);  // 13, our own receive time-out, plus 5
  EXPECT_EQ(link.sendPadCount, 0);
  EXPECT_EQ(link.sendEol, 13);
  EXPECT_EQ(link.recvQuote, '#');
  EXPECT_EQ(link.eightBitQuote, 'Y');
  EXPECT_EQ(state.repeatPrefix, '~');
}

// One field at a time: the peer's character, the value before and after.
struct FieldCase {
  const char* what;
  // Index into the block, from 0; the block sent ends with this field.
  std::size_t field;
  std::uint8_t peer;
  // Plants an earlier value, for the cases where a field no longer at its start value must be left
  // alone.
  std::function<void(LinkParams&)> before;
  std::function<int(const LinkParams&)> read;
  int expected;
};

TEST(ApplyInitParams, EachFieldRule) {
  auto len = [](const LinkParams& l) { return int(l.sendPacketLen); };
  auto time = [](const LinkParams& l) { return int(l.sendTimeout); };
  auto npad = [](const LinkParams& l) { return int(l.sendPadCount); };
  auto padc = [](const LinkParams& l) { return int(l.sendPadChar); };
  auto eol = [](const LinkParams& l) { return int(l.sendEol); };
  auto qctl = [](const LinkParams& l) { return int(l.recvQuote); };
  auto nothing = [](LinkParams&) {};

  // Numbers are the character less 32: "*" is 42, so MAXL 10, raised to the minimum of 20. 0xE8
  // gives 200, which is -56 as a signed byte and also ends at 20. PADC flips bit 64, so "J" (74)
  // gives 10, while "a" (97) gives 33, a printable character, and is refused. A refused PADC, EOL
  // or QCTL leaves the start value.
  const FieldCase cases[] = {
      {"MAXL 10 raised to 20", 0, '*', nothing, len, 20},
      {"MAXL 60", 0, '\\', nothing, len, 60},
      {"MAXL 95 lowered to 94", 0, 127, nothing, len, 94},
      {"MAXL 200 is negative as a signed byte", 0, 0xE8, nothing, len, 20},
      {"MAXL control character", 0, 0x10, nothing, len, 20},
      {"MAXL ignored once not 80", 0, '>', [](LinkParams& l) { l.sendPacketLen = 94; }, len, 94},
      {"TIME 10", 1, '*', nothing, time, 10},
      {"TIME equal to ours gets 5 more", 1, '-', nothing, time, 18},
      {"TIME ignored once not 8", 1, '*', [](LinkParams& l) { l.sendTimeout = 18; }, time, 18},
      {"NPAD 5", 2, '%', nothing, npad, 5},
      {"NPAD ignored once set", 2, '%', [](LinkParams& l) { l.sendPadCount = 2; }, npad, 2},
      {"PADC NUL", 3, '@', nothing, padc, 0},
      {"PADC Control-J", 3, 'J', nothing, padc, 10},
      {"PADC DEL", 3, '?', nothing, padc, 127},
      {"PADC printable refused", 3, 'a', nothing, padc, 0},
      {"PADC ignored once set", 3, 'J', [](LinkParams& l) { l.sendPadChar = 7; }, padc, 7},
      {"EOL 14", 4, '.', nothing, eol, 14},
      {"EOL 0", 4, ' ', nothing, eol, 0},
      {"EOL printable refused", 4, '@', nothing, eol, 13},
      {"EOL ignored once not 13", 4, '.', [](LinkParams& l) { l.sendEol = 10; }, eol, 10},
      {"QCTL '&'", 5, '&', nothing, qctl, '&'},
      {"QCTL space accepted", 5, ' ', nothing, qctl, ' '},
      {"QCTL DEL refused", 5, 127, nothing, qctl, '#'},
      {"QCTL control refused", 5, 1, nothing, qctl, '#'},
      {"QCTL ignored once not '#'", 5, '&', [](LinkParams& l) { l.recvQuote = '!'; }, qctl, '!'},
  };
  for (const auto& c : cases) {
    LinkParams link;
    PacketState state;
    c.before(link);
    std::string fields = "~- @-#Y1~";
    fields[c.field] = static_cast<char>(c.peer);
    // Cutting the block after the tested field also covers blocks that stop early, at each length
    // from one to six.
    applyInitParams(asSpan(fields.substr(0, c.field + 1)), link, state);
    EXPECT_EQ(c.read(link), c.expected) << c.what;
  }
}

// There is no middle ground: unless the peer names exactly the type set here, both fall back to 1.
// So 3 against 2 settles at 1, not 2.
TEST(ApplyInitParams, BlockCheckNegotiation) {
  struct Case {
    std::uint8_t setting;
    char peer;
    std::uint8_t settled;
  } cases[] = {
      {3, '3', 3}, {3, '2', 1}, {2, '2', 2}, {2, '1', 1}, {1, '3', 1}, {2, 'x', 1}, {1, '1', 1},
  };
  for (const auto& c : cases) {
    LinkParams link;
    link.blockCheckSetting = c.setting;
    link.blockCheckType = 1;  // as forced around the exchange
    PacketState state;
    std::string fields = "~- @-#Y";
    fields += c.peer;
    applyInitParams(asSpan(fields), link, state);
    EXPECT_EQ(link.blockCheckType, c.settled) << int(c.setting) << " vs " << c.peer;
  }
}

// Repeat counts need the peer to offer "~" itself, and "~" must not already serve as either side's
// control prefix or as the settled 8-bit prefix. A fresh PacketState starts with "~", so the cases
// expecting 0 show it being cleared.
TEST(ApplyInitParams, RepeatPrefix) {
  struct Case {
    const char* what;
    std::string fields;
    std::uint8_t sendQuote;
    std::uint8_t repeat;
  } cases[] = {
      {"offered", "~- @-#Y1~", '#', '~'},
      {"not offered", "~- @-#Y1 ", '#', 0},
      {"other character", "~- @-#Y1!", '#', 0},
      {"missing", "~- @-#Y1", '#', 0},
      {"peer's control prefix is '~'", "~- @-~Y1~", '#', 0},
      {"our control prefix is '~'", "~- @-#Y1~", '~', 0},
      {"8-bit prefix settled as '~'", "~- @-#~1~", '#', 0},
      {"characters past the ninth ignored", "~- @-#Y1~~~~", '#', '~'},
  };
  for (const auto& c : cases) {
    LinkParams link;
    link.sendQuote = c.sendQuote;
    PacketState state;
    applyInitParams(asSpan(c.fields), link, state);
    EXPECT_EQ(state.repeatPrefix, c.repeat) << c.what;
  }
}

// "N" on either side turns prefixing off, "Y" agrees to the other's choice, and two different
// prefix characters give "N". A prefix that is also a control prefix of either side gives "N" too,
// since the receiver could not tell them apart.
TEST(NegotiateEightBit, Table) {
  struct Case {
    char ours;
    char theirs;
    char sendQuote, recvQuote;
    char result;
  } cases[] = {
      {'N', '&', '#', '#', 'N'}, {'N', 'Y', '#', '#', 'N'},
      {'Y', '&', '#', '#', '&'}, {'Y', 'Y', '#', '#', 'Y'}, {'Y', 'N', '#', '#', 'N'},
      {'Y', '#', '#', '#', 'N'},  // the peer's prefix is our control prefix
      {'Y', '!', '#', '!', 'N'},  // ... or theirs
      {'Y', 'A', '#', '#', 'Y'},  // not a prefix character
      {'Y', '?', '#', '#', 'Y'},  // 63: just outside the range
      {'Y', '`', '#', '#', '`'},  // 96: inside
      {'Y', 'A', 'Y', '#', 'N'},  // the 'Y' put in its place is tested too
      {'Y', 'Y', 'Y', '#', 'Y'},  // a 'Y' candidate is not
      {'&', 'Y', '#', '#', '&'}, {'&', 'N', '#', '#', 'N'}, {'&', '&', '#', '#', '&'},
      {'&', '%', '#', '#', 'N'}, {'&', 'Y', '&', '#', 'N'},
  };
  for (const auto& c : cases) {
    LinkParams link;
    link.eightBitQuote = c.ours;
    // Both control prefixes must be in place before the call, because the candidate is tested
    // against them.
    link.sendQuote = c.sendQuote;
    link.recvQuote = c.recvQuote;
    negotiateEightBit(link, c.theirs);
    EXPECT_EQ(link.eightBitQuote, c.result) << c.ours << " with " << c.theirs;
  }
}

// The room is the packet length less 6, less the check's characters, less 2 with repeat counts and
// less 1 with an 8-bit prefix. For the last row that is 20 - 6 - 3 - 2 - 1 = 8. "Y" and "N" cost
// nothing, as no prefix is in use.
TEST(MaxDataLen, FromPacketLengthCheckAndPrefixes) {
  struct Case {
    std::uint8_t packetLen, checkType;
    char eightBit;
    std::uint8_t repeat;
    std::uint8_t expected;
  } cases[] = {
      {80, 1, 'Y', '~', 71}, {80, 1, 'Y', 0, 73}, {80, 1, '&', '~', 70},
      {94, 3, 'N', '~', 83}, {20, 3, '&', '~', 8},
  };
  for (const auto& c : cases) {
    LinkParams link;
    link.sendPacketLen = c.packetLen;
    link.blockCheckType = c.checkType;
    link.eightBitQuote = c.eightBit;
    PacketState state;
    state.repeatPrefix = c.repeat;
    updateMaxDataLen(link, state);
    EXPECT_EQ(state.maxDataLen, c.expected);
  }
  // The start-up figure sets nothing aside for repeat counts: 80 - 6 - 1 = 73.
  EXPECT_EQ(startupMaxDataLen(basicLink()), 73);
  EXPECT_EQ(startupMaxDataLen(LinkParams{}), 71);  // the CRC's three characters
}

TEST(SendInit, BothSidesAgreeOnTypeThree) {
  LinkParams ours, theirs;
  ours.blockCheckType = ours.blockCheckSetting = 3;
  theirs.blockCheckType = theirs.blockCheckSetting = 3;
  PacketState ourState, theirState;
  const std::string offer = build(ours, ourState);
  // Lowered after the setting was made and before the offer is applied, so the 3 below must come
  // from the negotiation.
  theirs.blockCheckType = 1;
  applyInitParams(asSpan(offer), theirs, theirState);
  EXPECT_EQ(theirs.blockCheckType, 3);
  // Built only after the offer was applied, so the answer carries the settled values.
  const std::string answer = build(theirs, theirState);
  // The offer has already been built with type 3; this side too must get back to 3 from the answer
  // alone.
  ours.blockCheckType = 1;
  applyInitParams(asSpan(answer), ours, ourState);
  EXPECT_EQ(ours.blockCheckType, 3);
  EXPECT_EQ(ourState.repeatPrefix, '~');
}

}  // namespace
}  // namespace varlin
