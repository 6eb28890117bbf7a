#pragma once
// The graphic rendition a host selects with SGR (bold, underline, blink,
// reverse, the 8 + 8 colours of ECMA-48 and its extended colours), and the
// PC attribute byte that shows it on a colour text screen:
//
//   foreground  the colour (default light grey), bright for 90-97 and bold;
//   background  the colour (default black); 100-107 give the normal
//               colour, the byte having no bright backgrounds;
//   underline   the foreground becomes blue, keeping its brightness: the
//               colour screen's reading of the monochrome adapter's
//               underline attribute (so a monochrome display underlines it);
//   reverse     foreground and background colours change places, the
//               brightness staying in the foreground;
//   blink       the blink bit.
//
// Colours past the first 16 (38;5;n, 38;2;r;g;b) become the nearest of them.
// SGR 11 selects the PC's own character set (the first alternative font, as
// the Linux console and the ansi terminal type have it) and SGR 10 the
// primary one again: see Vt102.

#include <cstdint>

namespace varlin {

struct Rendition {
  static constexpr std::int8_t kDefault = -1;
  std::int8_t foreground = kDefault;  // ECMA-48 colour 0..15 or the default
  std::int8_t background = kDefault;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool pcCharacters = false;  // SGR 11: bytes shown as the PC's glyphs
  bool operator==(const Rendition&) const = default;
};

// SGR with `count` parameters (none: as a single 0). Unknown ones are
// skipped; an extended colour takes the parameters it names.
void applySgr(Rendition& rendition, const std::uint16_t* params, int count);

// The attribute byte of characters written with the rendition.
std::uint8_t pcAttribute(const Rendition& rendition);
// The attribute byte of cells blanked by an erase, a scroll or an insert:
// the rendition's background colour behind the default foreground, as
// terminals with colour erase do.
std::uint8_t pcBlankAttribute(const Rendition& rendition);

// The nearest of the 16 colours (xterm's palette) to an RGB colour, and to
// one of the 256 of 38;5;n.
int nearestColour(int red, int green, int blue);
int colourOf256(int index);

}  // namespace varlin
