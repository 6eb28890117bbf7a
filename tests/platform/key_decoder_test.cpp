/*
 * Checks how KeyDecoder turns terminal bytes into PC key events. Bytes go in through feed, which
 * emits each key as soon as it is certain and holds back an unfinished sequence, and flush stands
 * for a pause in the input and settles what is left. The tests go from single sequences through
 * split, broken and random input to UTF-8 and the waiting times. A decoder keeps state between
 * calls, so almost every case starts with a new one.
 */
#include "platform/screen/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "platform/screen/key_table.h"

namespace varlin {
namespace {

constexpr std::uint8_t kS = kShiftLeft;
constexpr std::uint8_t kC = kShiftCtrl;
constexpr std::uint8_t kA = kShiftAlt;
// The three values of an event are the scan code, the character and the shift state; keys without
// a character, such as the arrows, have 0 there.
const KeyEvent kEscKey{0x01, 0x1B, 0};
const KeyEvent kUp{0x48, 0, 0};

// The span points into the caller's text without copying it, so that text must outlive the feed.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Everything the bytes give, with the input pausing at the end.
std::vector<KeyEvent> decode(std::string_view text, bool utf8 = false) {
  KeyDecoder decoder(utf8);
  std::vector<KeyEvent> keys;
  decoder.feed(bytesOf(text), keys);
  // Without the flush a lone ESC would stay held back, since more bytes could still make it a
  // sequence.
  decoder.flush(keys);
  return keys;
}

struct SequenceCase {
  const char* name;
  std::string_view bytes;
  KeyEvent key;
  // Only a pause in the input ends it (a lone ESC, ESC [, ESC O).
  bool endsAtPause = false;
};

// The number after the semicolon is 1 plus the modifier bits, with Shift 1, Alt 2 and Ctrl 4, so 5
// is Ctrl and 2 is Shift. Ctrl and Alt give arrow keys a scan code of their own (0x8D and 0x98 for
// Up), while Shift keeps the plain code 0x48 and just sets the flag. Several terminals send
// different bytes for one key, so the same event appears in more than one row.
const SequenceCase kSequences[] = {
    {"xterm Up", "\x1b[A", {0x48, 0, 0}},
    {"application Up", "\x1bOA", {0x48, 0, 0}},
    {"Down", "\x1b[B", {0x50, 0, 0}},
    {"Right", "\x1bOC", {0x4D, 0, 0}},
    {"Left", "\x1b[D", {0x4B, 0, 0}},
    {"xterm Home", "\x1b[H", {0x47, 0, 0}},
    {"application End", "\x1bOF", {0x4F, 0, 0}},
    {"tmux Home", "\x1b[1~", {0x47, 0, 0}},
    {"tmux End", "\x1b[4~", {0x4F, 0, 0}},
    {"rxvt Home", "\x1b[7~", {0x47, 0, 0}},
    {"Ins", "\x1b[2~", {0x52, 0, 0}},
    {"Del", "\x1b[3~", {0x53, 0, 0}},
    {"PgUp", "\x1b[5~", {0x49, 0, 0}},
    {"PgDn", "\x1b[6~", {0x51, 0, 0}},
    {"keypad 5", "\x1b[E", {0x4C, 0, 0}},
    {"Ctrl-Up", "\x1b[1;5A", {0x8D, 0, kC}},
    {"Ctrl-Right", "\x1b[1;5C", {0x74, 0, kC}},
    {"Ctrl-Left", "\x1b[1;5D", {0x73, 0, kC}},
    {"Shift-Up", "\x1b[1;2A", {0x48, 0, kS}},
    {"Alt-Left", "\x1b[1;3D", {0x9B, 0, kA}},
    {"Ctrl-Home", "\x1b[1;5H", {0x77, 0, kC}},
    {"Ctrl-PgUp", "\x1b[5;5~", {0x84, 0, kC}},
    {"Ctrl-PgDn", "\x1b[6;5~", {0x76, 0, kC}},
    {"old-style Ctrl-Up", "\x1bO5A", {0x8D, 0, kC}},
    {"rxvt Ctrl-PgUp", "\x1b[5^", {0x84, 0, kC}},
    {"rxvt Shift-Up", "\x1b[a", {0x48, 0, kS}},
    {"rxvt Ctrl-Left", "\x1bOd", {0x73, 0, kC}},
    {"F1", "\x1bOP", {0x3B, 0, 0}},
    {"F4", "\x1bOS", {0x3E, 0, 0}},
    {"rxvt F1", "\x1b[11~", {0x3B, 0, 0}},
    {"F5", "\x1b[15~", {0x3F, 0, 0}},
    {"F6", "\x1b[17~", {0x40, 0, 0}},
    {"F10", "\x1b[21~", {0x44, 0, 0}},
    {"Shift-F1", "\x1b[1;2P", {0x54, 0, kS}},
    {"Shift-F5", "\x1b[15;2~", {0x58, 0, kS}},
    {"Ctrl-F10", "\x1b[21;5~", {0x67, 0, kC}},
    {"Alt-F2", "\x1b[1;3Q", {0x69, 0, kA}},
    {"console Shift-F3", "\x1b[25~", {0x56, 0, kS}},
    {"console F1", "\x1b[[A", {0x3B, 0, 0}},
    {"console F5", "\x1b[[E", {0x3F, 0, 0}},
    {"Shift-Tab", "\x1b[Z", {0x0F, 0, kS}},
    {"F11 is keypad +", "\x1b[23~", {0x4E, '+', 0}},
    {"Shift-F11 is keypad -", "\x1b[23;2~", {0x4A, '-', kS}},
    {"F12 is Ctrl-Break", "\x1b[24~", {0x00, 0, kC}},
    {"Shift-F12 is Ctrl-PrtSc", "\x1b[24;2~", {0x72, 0, kC}},
    {"application keypad +", "\x1bOk", {0x4E, '+', 0}},
    {"application keypad -", "\x1bOm", {0x4A, '-', 0}},
    {"application keypad 7", "\x1bOw", {0x47, '7', 0}},
    {"application keypad Enter", "\x1bOM", {0x1C, '\r', 0}},
    {"Alt-x", "\x1bx", {0x2D, 0, kA}},
    {"Alt-Shift-x", "\x1bX", {0x2D, 0, kA | kS}},
    {"Alt-1", "\x1b" "1", {0x78, 0, kA}},
    {"Alt-Backspace", "\x1b\x7f", {0x0E, 0, kA}},
    {"ESC-prefixed Alt-Up", "\x1b\x1b[A", {0x98, 0, kA}},
    {"lone ESC", "\x1b", {0x01, 0x1B, 0}, true},
    {"ESC [ alone is Alt-[", "\x1b[", {0x1A, 0, kA}, true},
    {"ESC O alone is Alt-O", "\x1bO", {0x18, 0, kA | kS}, true},
};

TEST(KeyDecoder, SequencesGivePcKeys) {
  for (const auto& c : kSequences) {
    const auto keys = decode(c.bytes);
    // Exactly one key is required, so a sequence that also leaked its tail as typed letters would
    // fail here.
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0], c.key) << c.name;
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsAtAnyPoint) {
  for (const auto& c : kSequences) {
    // These entries need the pause to end them; the "z" added below would join them instead,
    // turning a lone ESC into Alt-z.
    if (c.endsAtPause) continue;
    const std::string text = std::string(c.bytes) + "z";
    // The cut runs from 1 to size - 1, so both parts hold at least one byte and each inner
    // position is tried, including the one just before the "z".
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      KeyDecoder decoder;
      std::vector<KeyEvent> keys;
      decoder.feed(bytesOf(std::string_view(text).substr(0, cut)), keys);
      // No flush comes between the two feeds, because a read that ends in the middle of a sequence
      // is not a pause.
      decoder.feed(bytesOf(std::string_view(text).substr(cut)), keys);
      decoder.flush(keys);
      ASSERT_EQ(keys.size(), 2u) << c.name << " cut at " << cut;
      EXPECT_EQ(keys[0], c.key) << c.name << " cut at " << cut;
      EXPECT_EQ(keys[1], keyForByte('z')) << c.name << " cut at " << cut;
    }
  }
}

// A whole line arriving in one feed must give one key per byte, the same as if it had been typed
// slowly.
TEST(KeyDecoder, PlainTypingAndPastes) {
  const std::string text = "dir *.txt\r";
  const auto keys = decode(text);
  ASSERT_EQ(keys.size(), text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(keys[i], keyForByte(static_cast<std::uint8_t>(text[i])));
}

// A sequence that is well formed but unknown is swallowed up to its final byte, so the "q" after
// it is still a key. A control byte inside a sequence cancels it and is itself delivered. Of two
// ESCs before a letter, the first becomes the Esc key and the second makes the letter an Alt key.
TEST(KeyDecoder, KeysAfterUnknownOrBrokenSequencesAreKept) {
  const struct {
    const char* name;
    std::string_view bytes;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"unknown CSI final", "\x1b[99zq", {keyForByte('q')}},
      {"unknown tilde number", "\x1b[99~q", {keyForByte('q')}},
      {"private marker (mouse report)", "\x1b[<0;1;1Mq", {keyForByte('q')}},
      {"too many parameters", "\x1b[1;2;3Aq", {keyForByte('q')}},
      {"unknown SS3 final", "\x1bO~q", {keyForByte('q')}},
      {"control byte inside CSI", "\x1b[1\rq", {keyForByte('\r'), keyForByte('q')}},
      {"ESC inside CSI starts a new one", "\x1b[1;\x1b[A", {kUp}},
      {"ESC then control byte", "\x1b\x03", {kEscKey, keyForByte(0x03)}},
      {"ESC ESC then letter", "\x1b\x1bx", {kEscKey, KeyEvent{0x2D, 0, kA}}},
      {"ESC ESC at pause", "\x1b\x1b", {kEscKey, kEscKey}},
      {"cut off CSI at pause is dropped", "\x1b[1;5", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

// The decoder has to go on swallowing after giving up on the sequence. Otherwise the remaining
// digits and the "A" would appear as typed keys in front of the "q".
TEST(KeyDecoder, OverlongSequenceIsDroppedWhole) {
  const std::string text = "\x1b[" + std::string(100, '1') + "Aq";
  EXPECT_EQ(decode(text), std::vector<KeyEvent>{keyForByte('q')});
}

// Random bytes in random pieces: never more keys than bytes, and once the
// input pauses the decoder is clean again for the next key.
TEST(KeyDecoder, SurvivesGarbage) {
  // The fixed seed repeats the same input on every run, so a failure can be reproduced.
  std::mt19937 random(12345);
  // Three bytes in four come from this set of sequence and UTF-8 parts, because evenly random
  // bytes would seldom get beyond the first step of a sequence.
  const std::string alphabet = "\x1b[O;0123456789~ABCDPZabk^$@\xc3\xa9\xe2\x94\x80\r\x7f";
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text)
      c = random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    // Even rounds decode UTF-8 and odd rounds take bytes as they are, so both modes see the
    // garbage.
    KeyDecoder decoder(round % 2 == 0);
    std::vector<KeyEvent> keys;
    for (std::size_t at = 0; at < text.size();) {
      // Pieces are 1 to 5 bytes long and are cut to what is left, so the loop always moves on and
      // ends exactly at the end of the text.
      const std::size_t piece = std::min<std::size_t>(1 + random() % 5, text.size() - at);
      decoder.feed(bytesOf(std::string_view(text).substr(at, piece)), keys);
      at += piece;
    }
    decoder.flush(keys);
    ASSERT_LE(keys.size(), text.size());
    std::vector<KeyEvent> next;
    decoder.feed(bytesOf("z"), next);
    // If anything were still pending after the flush, the "z" could become Alt-z or be swallowed.
    ASSERT_EQ(next, std::vector<KeyEvent>{keyForByte('z')});
  }
}

// Decoded characters carry scan code 0. A valid character missing from the code page, such as the
// euro sign, gives no key at all, but bytes that are not valid UTF-8 come through one by one. The
// overlong case would stand for U+0000 in three bytes and is therefore treated as invalid.
TEST(KeyDecoder, Utf8CharactersBecomeCodePageBytes) {
  const struct {
    const char* name;
    std::string_view bytes;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"e acute", "\xc3\xa9", {KeyEvent{0, 0x82, 0}}},
      {"box line", "\xe2\x94\x80", {KeyEvent{0, 0xC4, 0}}},
      {"not in the set", "\xe2\x82\xac" "a", {keyForByte('a')}},
      {"lone lead byte", "\xc3" "a", {KeyEvent{0, 0xC3, 0}, keyForByte('a')}},
      {"stray continuation", "\xa9", {KeyEvent{0, 0xA9, 0}}},
      {"overlong encoding", "\xe0\x80\x80", {KeyEvent{0, 0xE0, 0}, KeyEvent{0, 0x80, 0},
                                             KeyEvent{0, 0x80, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes, true), c.keys) << c.name;
  // A terminal that is not UTF-8: bytes as they are.
  EXPECT_EQ(decode("\xc3\xa9", false),
            (std::vector<KeyEvent>{KeyEvent{0, 0xC3, 0}, KeyEvent{0, 0xA9, 0}}));
}

// The wait is 0 while nothing is pending, takes the lone ESC value after one ESC, and changes to
// the sequence value once "[" follows.
TEST(KeyDecoder, WaitsLongerForABegunSequenceThanForALoneEsc) {
  KeyDecoder decoder(true);
  std::vector<KeyEvent> keys;
  EXPECT_EQ(decoder.waitMs(), 0);
  decoder.feed(bytesOf("\x1b"), keys);
  EXPECT_EQ(decoder.waitMs(), KeyDecoder::kLoneEscWaitMs);
  decoder.feed(bytesOf("["), keys);
  EXPECT_EQ(decoder.waitMs(), KeyDecoder::kSequenceWaitMs);
  // The "A" completes the Up key, while 0xC3 begins a two-byte character, so the decoder is
  // waiting again at once.
  decoder.feed(bytesOf("A\xc3"), keys);
  EXPECT_EQ(decoder.waitMs(), KeyDecoder::kSequenceWaitMs);
  // The reset drops the pending byte without making a key of it, which is why Up is the only key
  // at the end.
  decoder.reset();
  EXPECT_EQ(decoder.waitMs(), 0);
  EXPECT_EQ(decoder.pendingBytes(), 0u);
  EXPECT_EQ(keys, std::vector<KeyEvent>{kUp});
}

}  // namespace
}  // namespace varlin
