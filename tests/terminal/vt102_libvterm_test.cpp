// A second opinion on the VT102 emulator: libvterm fed the same random ANSI
// streams must show the same characters, attributes and cursor. libvterm
// emulates a later terminal (xterm's kind) than the VT102; where the two
// differ by design the streams or the comparison leave it out, each listed
// below with the reason.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "terminal/unicode_to_cp437.h"
#include "terminal/vt102.h"

#ifdef VARLIN_HAVE_VTERM
#include <vterm.h>
#endif

namespace varlin {
namespace {

// Accepted differences between the model and libvterm:
//
// - libvterm blanks erased, inserted and scrolled-in cells with the whole
//   pen (bold, underline, blink and reverse too); the model with the
//   background colour alone (a blank is in the erased state, as on the
//   VT102, but in the colour the host chose). A blank cell may show either.
// - No requests are sent (DA, DSR, DECRQSS): libvterm answers into its
//   output buffer (and 0.1.4's formatting of its DECRQSS answer crashes
//   under AddressSanitizer), the model to the host; the unit tests check
//   the model's answers.
// - DECCOLM, DECSCNM and the other modes the model ignores are not sent:
//   libvterm carries some of them out.
// - SGR 38/48 with 256 or RGB colours are not sent: libvterm keeps the exact
//   colour, the model its nearest of the 16 (unit-tested).
// - Wide characters and malformed UTF-8 are not sent: their handling (two
//   cells, one replacement glyph per malformed sequence) is the model's own
//   and unit-tested.
// - libvterm's DECSC keeps no character sets; the VT102's, and the
//   model's, keeps G0, G1 and which of them is in use. Each DECRC is
//   followed by SI and both designations, so that nothing rests on them.
// - libvterm's CUU, CUD, CNL and CPL stop at the screen's edge unless
//   origin mode is on; the VT102's (tmux's too, and the model's) stop at
//   the margin when the cursor is inside the region. They are sent only
//   with origin mode on or no margins set.
// - libvterm ignores ICH and DCH with the cursor outside the scrolling
//   region; the VT102 (tmux too, and the model) does them on any line.
//   They are sent only with no margins set.
// - Auto-wrap turned off while a wrap is pending: libvterm (tmux too)
//   drops the characters that follow; the model, as the VT102 with
//   auto-wrap off, writes them over the last column. Each DECAWM reset is
//   followed by CR.
// - libvterm keeps a pending wrap through a LF, VT, FF, IND or RI that
//   scrolls; the model, as the VT102, ends it with any of them. These are sent only with auto-wrap off, when no wrap can be
//   pending; with it on, lines end in CR LF or NEL.
// - REP is not sent: libvterm's repeats what was written last even across
//   other control functions, writes over what follows in insert mode and
//   does not wrap from the last column; the model's is the character sent
//   again that many times (ECMA-48), which the unit tests check.
// - Only DECSTBMs with the top margin above the bottom one are sent:
//   libvterm homes the cursor on any other; the VT102 (tmux too, and the
//   model) ignores it.
// - DECALN is not sent: libvterm fills the screen with E's of the current
//   pen and leaves the cursor and margins; the VT102 (tmux too, and the
//   model) with plain E's, homing the cursor and resetting the margins.
// - Double-height and double-width lines (ESC # 3..6) are not sent:
//   libvterm halves the line, the model shows it at its normal size.
// - UTF-8 characters are sent with G0 as ASCII in use: libvterm 0.1.4 takes
//   the characters after a UTF-8 one in the same write as ASCII whatever
//   the character set in use (and as the set says when written one at a
//   time). Each is sent after SI and ESC ( B.
// - libvterm leaves _ as it is in the DEC graphics set; the VT102 shows a
//   blank. No _ is sent.
// - libvterm draws DEC graphics y and z as the slanted U+2A7D and U+2A7E;
//   they are read as the less-than-or-equal and greater-than-or-equal
//   signs the VT102 shows, which the PC has.
// - The UK character set is not sent: libvterm has none.
// - No control sequence holds more than 16 parameters: libvterm 0.1.4 writes
//   past its array of 16 on a longer one. The model's handling of long
//   ones is unit-tested.
// - libvterm's DECRC with nothing saved restores a zeroed pen (black on
//   the default background); the VT102's, and the model's, the default
//   rendition. DECRC is sent only after a DECSC.
// - libvterm's DECSC keeps no origin mode, and its DECRC puts the cursor
//   inside the margins when origin mode is on; the VT102's keeps and
//   restores it. DECSC and DECRC are sent only while origin mode is off.

class StreamMaker {
 public:
  explicit StreamMaker(std::uint32_t seed) : random_(seed) {}

  std::string make(std::size_t length) {
    std::string out;
    while (out.size() < length) element(out);
    return out;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  // A parameter: absent, 0, small, or past the screen.
  std::string param() {
    switch (pick(0, 5)) {
      case 0: return "";
      case 1: return "0";
      case 2:
      case 3: return std::to_string(pick(1, 5));
      case 4: return std::to_string(pick(1, 30));
      default: return std::to_string(pick(1, 120));
    }
  }

  // Never '_': see above.
  char printable() {
    if (chance(15)) return ' ';
    const char c = static_cast<char>(pick('!', '~'));
    return c == '_' ? '-' : c;
  }

  std::string sgrParams() {
    static const int kCodes[] = {0,  1,  4,  5,  7,  22, 24, 25, 27, 30, 31, 32, 33, 34,
                                 35, 36, 37, 39, 40, 41, 42, 43, 44, 45, 46, 47, 49, 90,
                                 91, 92, 93, 94, 95, 96, 97, 100, 101, 102, 103, 104, 105, 106, 107};
    std::string p;
    const int count = pick(0, 6);
    for (int i = 0; i < count; ++i) {
      if (i > 0) p += ';';
      if (!chance(10)) p += std::to_string(kCodes[pick(0, std::size(kCodes) - 1)]);
    }
    return p;
  }

  void element(std::string& out) {
    static const char* kUtf8[] = {"\xC3\xA9", "\xE2\x94\x80", "\xE2\x94\x82", "\xE2\x94\x8C",
                                  "\xE2\x96\x91", "\xCF\x80", "\xC2\xBD", "\xE2\x95\x94"};
    const std::string csi = "\x1b[";
    switch (pick(0, 40)) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
        const int n = pick(1, 30);
        for (int i = 0; i < n; ++i) out += printable();
        return;
      }
      case 8: out += "\r\n"; return;
      case 9:
        if (wrap_) out += static_cast<char>("\r\b\t"[pick(0, 2)]);
        else out += static_cast<char>("\r\n\b\t\x0b\x0c"[pick(0, 5)]);
        return;
      case 10:
        if (origin_ || !margins_) out += csi + param() + "ABCD"[pick(0, 3)];
        else out += csi + param() + "CD"[pick(0, 1)];
        return;
      case 11: out += csi + param() + ';' + param() + (chance(50) ? 'H' : 'f'); return;
      case 12: out += csi + (chance(30) ? "" : std::to_string(pick(0, 2))) + 'J'; return;
      case 13: out += csi + (chance(30) ? "" : std::to_string(pick(0, 2))) + 'K'; return;
      case 14:
        if (!margins_) out += csi + param() + "LMP@X"[pick(0, 4)];
        else out += csi + param() + "LMX"[pick(0, 2)];
        return;
      case 15:
        if (chance(25)) {
          out += csi + 'r';
          margins_ = false;
        } else {
          const int top = pick(1, 23);
          const int bottom = chance(10) ? pick(25, 99) : pick(top + 1, 24);
          margins_ = top > 1 || bottom < 24;
          out += csi + (top == 1 && chance(30) ? "" : std::to_string(top)) + ';' +
                 (bottom == 24 && chance(30) ? "" : std::to_string(bottom)) + 'r';
        }
        return;
      case 16:
        origin_ = chance(50);
        out += csi + (origin_ ? "?6h" : "?6l");
        return;
      case 17:
        wrap_ = chance(70);
        out += csi + (wrap_ ? "?7h" : "?7l\r");
        return;
      case 18: out += csi + (chance(40) ? "4h" : "4l"); return;
      case 19: case 20: case 21: out += csi + sgrParams() + 'm'; return;
      case 22:
        if (origin_) return;
        if (!saved_ || chance(50)) {
          out += "\x1b" "7";
          saved_ = true;
        } else {
          out += "\x1b" "8\x0f\x1b(B\x1b)0";
        }
        return;
      case 23: out += "\x1bH"; return;
      case 24: out += csi + (chance(50) ? "g" : "3g"); return;
      case 25: out += std::string("\x1b") + (wrap_ ? 'E' : "DEM"[pick(0, 2)]); return;
      case 26: out += std::string("\x0f\x1b(B") + kUtf8[pick(0, std::size(kUtf8) - 1)]; return;
      case 27:
        out += std::string("\x1b") + (chance(50) ? '(' : ')') + (chance(50) ? '0' : 'B');
        return;
      case 28: out += chance(50) ? "\x0e" : "\x0f"; return;
      case 29: out += std::string(1, pick('`', '~')); return;
      case 30:
        out += std::string("\x1b]0;title ") + std::to_string(pick(0, 999)) + (chance(50) ? "\x07" : "\x1b\\");
        return;
      case 31: out += "\x1bPq#1;2;3~-~\x1b\\"; return;  // not a request libvterm answers
      case 32: out += csi + "?2004" + (chance(50) ? 'h' : 'l'); return;
      case 33: out += csi + param() + "GdSTZ`"[pick(0, 5)]; return;
      case 34:
        if (origin_ || !margins_) out += csi + param() + (chance(50) ? 'E' : 'F');
        return;
      case 35: {
        std::string many;
        for (int i = 0; i < 16; ++i) many += (i ? ";" : "") + std::to_string(pick(0, 9));
        out += csi + many + "m";
        return;
      }
      case 36:
        if (chance(5)) {
          out += "\x1b" "c";
          origin_ = false;
          saved_ = false;
          margins_ = false;
          wrap_ = true;
        }
        return;
      case 37: out += chance(50) ? "\x1b[?1h\x1b=" : "\x1b[?1l\x1b>"; return;
      case 38: out += csi + "?25" + (chance(50) ? 'h' : 'l'); return;
      case 39: out += csi + param() + 'I'; return;
      default: out += csi + "1;2;3x"; return;  // unknown to both: nothing
    }
  }

  std::mt19937 random_;
  bool origin_ = false;  // origin mode is on
  bool saved_ = false;   // DECSC has been sent since the last reset
  bool margins_ = false;  // the scrolling region is less than the screen
  bool wrap_ = true;      // auto-wrap is on
};

#ifdef VARLIN_HAVE_VTERM

struct NoHost : EmulatorHost {
  void logChar(std::uint8_t) override {}
  void printerChar(std::uint8_t) override {}
  void typeChar(std::uint8_t) override {}
  void bell() override {}
  void consoleChar(std::uint8_t) override {}
};

std::int8_t colourOf(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return Rendition::kDefault;
  return VTERM_COLOR_IS_INDEXED(&colour) ? static_cast<std::int8_t>(colour.indexed.idx) : 0;
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) out += "\\e";
    else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out;
}

// The first place the two screens differ, described; empty when none does.
std::string difference(const Video& video, VTerm* vt) {
  VTermScreen* screen = vterm_obtain_screen(vt);
  for (int r = 0; r < 24; ++r) {
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell theirs;
      vterm_screen_get_cell(screen, VTermPos{r, c}, &theirs);
      char32_t ch = theirs.chars[0] == 0 ? U' ' : theirs.chars[0];
      if (ch == U'\u2A7D') ch = U'\u2264';
      if (ch == U'\u2A7E') ch = U'\u2265';
      const std::uint8_t glyph = screenGlyph(ch).byte;
      Rendition rendition;
      rendition.foreground = colourOf(theirs.fg, true);
      rendition.background = colourOf(theirs.bg, false);
      rendition.bold = theirs.attrs.bold;
      rendition.underline = theirs.attrs.underline != 0;
      rendition.blink = theirs.attrs.blink;
      rendition.reverse = theirs.attrs.reverse;
      const Cell ours = video.cell(r, c);
      const bool attrOk = ours.attr == pcAttribute(rendition) ||
                          (ch == U' ' && ours.attr == pcBlankAttribute(rendition));
      if (ours.ch != glyph || !attrOk) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "cell (%d, %d): model 0x%02X attr 0x%02X, libvterm U+%04X (0x%02X) attr 0x%02X",
                      r, c, ours.ch, ours.attr, static_cast<unsigned>(ch), glyph, pcAttribute(rendition));
        return text;
      }
    }
  }
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
  if (cursor.row != video.cursorRow() || cursor.col != video.cursorCol())
    return "cursor: model (" + std::to_string(video.cursorRow()) + ", " + std::to_string(video.cursorCol()) +
           "), libvterm (" + std::to_string(cursor.row) + ", " + std::to_string(cursor.col) + ")";
  return "";
}

// Both terminals fed `stream` up to where their screens first differ,
// compared after every `step` bytes from byte `from` on. Returns how far
// they went and what differed there (empty when nothing did).
std::pair<std::size_t, std::string> firstDifference(const std::string& stream, std::size_t step,
                                                    std::size_t from = 0) {
  Video video;
  NoHost host;
  Vt102 model(video, host);
  TermParams params;
  params.flags = TermParams::kHeathMode;
  model.beginSession(params);

  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 1);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);

  for (std::size_t i = 0; i < from; ++i) model.processChar(static_cast<std::uint8_t>(stream[i]));
  vterm_input_write(vt, stream.data(), from);
  std::size_t at = from;
  std::string found;
  while (at < stream.size() && found.empty()) {
    const std::size_t piece = std::min(step, stream.size() - at);
    for (std::size_t i = at; i < at + piece; ++i) model.processChar(static_cast<std::uint8_t>(stream[i]));
    vterm_input_write(vt, stream.data() + at, piece);
    at += piece;
    found = difference(video, vt);
  }
  vterm_free(vt);
  return {at, found};
}

TEST(Vt102AgainstLibvterm, RandomAnsiStreamsLeaveTheSameScreen) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const std::string stream = StreamMaker(seed).make(3000);
    // Compared a piece at a time; a difference is then looked for again a
    // byte at a time, so that the report points at the byte that made it.
    const auto [end, differs] = firstDifference(stream, 64);
    if (differs.empty()) continue;
    // The first difference inside the piece that showed one.
    const auto [at, found] = firstDifference(stream.substr(0, end), 1, end > 64 ? end - 64 : 0);
    const std::size_t from = at > 300 ? at - 300 : 0;
    FAIL() << "seed " << seed << ", at byte " << at << ": " << (found.empty() ? differs : found)
           << "\nthe bytes up to it: " << escaped(stream.substr(from, at - from));
  }
}

#else

TEST(Vt102AgainstLibvterm, RandomAnsiStreamsLeaveTheSameScreen) {
  GTEST_SKIP() << "libvterm was not found when this was built";
}

#endif

}  // namespace
}  // namespace varlin
