/*
 * Turns SGR parameters into a Rendition held in ECMA-48 colour numbers, and a Rendition into the
 * PC attribute byte. applySgr changes only the fields its parameters name, so a rendition builds
 * up over successive calls until a reset. Extended colours are reduced to 0..15 on the way in; the
 * reordering to the PC's colour bits waits until pcAttribute or pcBlankAttribute builds the byte.
 */
#include "terminal/sgr_rendition.h"

#include <array>

namespace varlin {
namespace {

// ECMA-48 orders the colours black, red, green, yellow, blue, magenta,
// cyan, white; the PC black, blue, green, cyan, red, magenta, brown, grey.
constexpr std::array<std::uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kPcGrey = 7;
constexpr std::uint8_t kPcBlue = 1;
constexpr std::uint8_t kBright = 0x08;
constexpr std::uint8_t kBlink = 0x80;

struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
    {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
    {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};
constexpr std::array<int, 6> kCubeLevel = {0, 95, 135, 175, 215, 255};

std::uint8_t pcForeground(const Rendition& r) {
  if (r.foreground < 0) return kPcGrey;
  // Bit 3 means bright in both numberings, so only the low three bits are mapped: SGR 94 stores
  // 12, which gives 1 | 8 = 9.
  return static_cast<std::uint8_t>(kPcColour[r.foreground & 7] | (r.foreground & 8));
}

std::uint8_t pcBackground(const Rendition& r) {
  return r.background < 0 ? 0 : kPcColour[r.background & 7];
}

// 38 or 48 and what follows: 5;n or 2;r;g;b. Returns how many parameters
// after the 38 or 48 it took; the colour is left alone when they are
// missing or out of range.
int extendedColour(std::int8_t& colour, const std::uint16_t* rest, int available) {
  if (available < 1) return 0;
  if (rest[0] == 5) {
    // A cut-off colour swallows what is left, so its 5 is not then read as blink.
    if (available < 2) return available;
    if (rest[1] <= 255) colour = static_cast<std::int8_t>(colourOf256(rest[1]));
    return 2;
  }
  if (rest[0] == 2) {
    if (available < 4) return available;
    if (rest[1] <= 255 && rest[2] <= 255 && rest[3] <= 255)
      colour = static_cast<std::int8_t>(nearestColour(rest[1], rest[2], rest[3]));
    return 4;
  }
  // With an unknown selector the length is unknown too: only the selector is skipped, and what
  // follows is read as ordinary codes.
  return 1;
}

}  // namespace

void applySgr(Rendition& r, const std::uint16_t* params, int count) {
  if (count == 0) {
    r = Rendition{};
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int p = params[i];
    switch (p) {
      case 0: r = Rendition{}; break;
      case 1: r.bold = true; break;
      case 4: r.underline = true; break;
      case 5: r.blink = true; break;
      case 7: r.reverse = true; break;
      case 10: r.pcCharacters = false; break;
      case 11: r.pcCharacters = true; break;
      case 22: r.bold = false; break;
      case 24: r.underline = false; break;
      case 25: r.blink = false; break;
      case 27: r.reverse = false; break;
      // The loop's own ++i steps past the 38, so the count returned covers only the parameters
      // after it.
      case 38: i += extendedColour(r.foreground, params + i + 1, count - i - 1); break;
      case 39: r.foreground = Rendition::kDefault; break;
      case 48: i += extendedColour(r.background, params + i + 1, count - i - 1); break;
      case 49: r.background = Rendition::kDefault; break;
      // The underline colour takes its parameters like a colour; not shown.
      case 58: {
        std::int8_t ignored = 0;
        i += extendedColour(ignored, params + i + 1, count - i - 1);
        break;
      }
      default:
        if (p >= 30 && p <= 37) r.foreground = static_cast<std::int8_t>(p - 30);
        else if (p >= 40 && p <= 47) r.background = static_cast<std::int8_t>(p - 40);
        else if (p >= 90 && p <= 97) r.foreground = static_cast<std::int8_t>(p - 90 + 8);
        else if (p >= 100 && p <= 107) r.background = static_cast<std::int8_t>(p - 100 + 8);
        break;
    }
  }
}

std::uint8_t pcAttribute(const Rendition& r) {
  std::uint8_t fg = pcForeground(r);
  std::uint8_t bg = pcBackground(r);
  if (r.underline) fg = static_cast<std::uint8_t>((fg & kBright) | kPcBlue);
  if (r.bold) fg |= kBright;
  // Reverse comes after underline, so underlined text in reverse has the blue as its background.
  // Bold reverse on default colours turns 0x0F into 0x78.
  if (r.reverse) {
    const std::uint8_t low = fg & 7;
    fg = static_cast<std::uint8_t>((fg & kBright) | bg);
    bg = low;
  }
  // The background is at most 7, so the shift leaves bit 7 free for blink.
  return static_cast<std::uint8_t>((bg << 4) | fg | (r.blink ? kBlink : 0));
}

std::uint8_t pcBlankAttribute(const Rendition& r) {
  return static_cast<std::uint8_t>((pcBackground(r) << 4) | kPcGrey);
}

int nearestColour(int red, int green, int blue) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const long dr = red - kPalette[i].r, dg = green - kPalette[i].g, db = blue - kPalette[i].b;
    const long distance = dr * dr + dg * dg + db * db;
    // Strictly less: on a tie the lower colour number wins.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

int colourOf256(int index) {
  if (index < 16) return index;
  if (index < 232) {
    // The cube counts in base 6, red highest: 208 gives 192, digits 5, 2, 0, so 255, 135, 0, whose
    // nearest is 3 (yellow).
    const int cube = index - 16;
    return nearestColour(kCubeLevel[cube / 36], kCubeLevel[(cube / 6) % 6], kCubeLevel[cube % 6]);
  }
  // 24 greys in steps of 10, from 8 at index 232 to 238 at 255.
  const int grey = 8 + 10 * (index - 232);
  return nearestColour(grey, grey, grey);
}

}  // namespace varlin
