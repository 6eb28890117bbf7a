/*
 * Turns a code point into a glyph byte and a cell count by asking several sources in a fixed
 * order: the code page itself, the zero-width ranges, the table of near glyphs, and last the
 * replacement glyph, one or two cells wide. The range tables are searched by bisection, so they
 * must stay sorted, and a compile-time check holds them to it. Printable ASCII is answered without
 * a look-up. Two blocks are worked out on the first call for anything else and read from arrays
 * after that.
 */
#include "terminal/unicode_to_cp437.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/screen/cp437.h"

namespace varlin {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Holds when no range runs backwards and each starts past the end of the one before. It needs only
// `first` and `last`, so it serves Range and Near alike.
template <typename Table>
constexpr bool ascending(const Table& table) {
  for (std::size_t i = 0; i < std::size(table); ++i) {
    if (table[i].last < table[i].first) return false;
    if (i > 0 && table[i].first <= table[i - 1].last) return false;
  }
  return true;
}

template <std::size_t N>
bool inRanges(const std::array<Range, N>& ranges, char32_t c) {
  // Finds the first range that starts past `c`, so only the one before it can hold `c`. For U+200D
  // in kZeroWidth that is 202A..202E, and the range before, 200B..200F, holds it. At begin() there
  // is no range before.
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t value, const Range& r) { return value < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

// Shown as nothing: combining marks, zero-width spaces and joiners,
// direction marks, variation selectors, the byte order mark.
constexpr std::array<Range, 12> kZeroWidth = {{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
}};

// Two cells: the East Asian wide and full-width blocks and the emoji that
// terminals draw double.
constexpr std::array<Range, 36> kWide = {{
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2757},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
}};

struct Near {
  char32_t first;
  char32_t last;
  std::uint8_t byte;
};

// Characters the set lacks, drawn with the glyph nearest them.
constexpr Near kNear[] = {
    {0x00AD, 0x00AD, '-'},  {0x00D7, 0x00D7, 'x'},  {0x2010, 0x2015, '-'},
    {0x2018, 0x201B, '\''}, {0x201C, 0x201F, '"'},  {0x2212, 0x2212, '-'},
    {0x23BA, 0x23BD, 0xC4},  // scan lines 1, 3, 7 and 9
    {0x2501, 0x2501, 0xC4}, {0x2503, 0x2503, 0xB3}, {0x2504, 0x2505, 0xC4},
    {0x2506, 0x2507, 0xB3}, {0x2508, 0x2509, 0xC4}, {0x250A, 0x250B, 0xB3},
    {0x250D, 0x250F, 0xDA}, {0x2511, 0x2513, 0xBF}, {0x2515, 0x2517, 0xC0},
    {0x2519, 0x251B, 0xD9}, {0x251D, 0x2523, 0xC3}, {0x2525, 0x252B, 0xB4},
    {0x252D, 0x2533, 0xC2}, {0x2535, 0x253B, 0xC1}, {0x253D, 0x254B, 0xC5},
    {0x254C, 0x254D, 0xC4}, {0x254E, 0x254F, 0xB3}, {0x256D, 0x256D, 0xDA},
    {0x256E, 0x256E, 0xBF}, {0x256F, 0x256F, 0xD9}, {0x2570, 0x2570, 0xC0},
    {0x2571, 0x2571, '/'},  {0x2572, 0x2572, '\\'}, {0x2573, 0x2573, 'X'},
    {0x2581, 0x2587, 0xDC}, {0x2589, 0x258F, 0xDD}, {0x2594, 0x2594, 0xDF},
    {0x2595, 0x2595, 0xDE}, {0x25AA, 0x25AA, 0xFE}, {0x25C6, 0x25C6, 0x04},  // the diamond
    {0x25CF, 0x25CF, 0x07},
    {0x2713, 0x2714, 0xFB},
};

static_assert(ascending(kZeroWidth) && ascending(kWide) && ascending(kNear),
              "the look-ups search these tables in order");

// `byte` is left as it was when the result is false.
bool nearGlyph(char32_t c, std::uint8_t& byte) {
  // The half lines 2574..257F: even codes lie across, odd ones upright.
  if (c >= 0x2574 && c <= 0x257F) {
    byte = (c % 2 == 0) ? 0xC4 : 0xB3;
    return true;
  }
  const auto it = std::upper_bound(std::begin(kNear), std::end(kNear), c,
                                   [](char32_t value, const Near& n) { return value < n.first; });
  if (it == std::begin(kNear) || c > std::prev(it)->last) return false;
  byte = std::prev(it)->byte;
  return true;
}

ScreenGlyph lookedUp(char32_t codePoint) {
  // Controls are not characters to show.
  if (codePoint < 0xA0) return {0, 0};
  // The code page is asked first, so a character it has is never replaced by a near glyph.
  if (const auto byte = cp437ByteForGlyph(codePoint)) return {*byte, 1};
  if (inRanges(kZeroWidth, codePoint)) return {0, 0};
  std::uint8_t byte = 0;
  if (nearGlyph(codePoint, byte)) return {byte, 1};
  // Widths of two are given only here: U+4E00 shows one replacement glyph but takes two cells, so
  // the text after it keeps its column.
  return {kReplacementGlyph, static_cast<std::uint8_t>(inRanges(kWide, codePoint) ? 2 : 1)};
}

// Latin-1 and the box drawing, block and shape characters are most of what
// hosts send above ASCII: worked out once.
constexpr char32_t kLatinFirst = 0xA0;
constexpr char32_t kBoxFirst = 0x2500;
struct Common {
  std::array<ScreenGlyph, 0x100 - kLatinFirst> latin;
  std::array<ScreenGlyph, 0x100> box;
  // Fills the arrays through lookedUp, not screenGlyph: that would enter the initialisation of its
  // own static again while it is still running.
  Common() {
    for (char32_t c = 0; c < latin.size(); ++c) latin[c] = lookedUp(kLatinFirst + c);
    for (char32_t c = 0; c < box.size(); ++c) box[c] = lookedUp(kBoxFirst + c);
  }
};

}  // namespace

// Codes below 0x20 and 0x7F..0x9F match none of the shortcuts here; they reach lookedUp, which
// gives them width 0.
ScreenGlyph screenGlyph(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return {static_cast<std::uint8_t>(codePoint), 1};
  static const Common common;
  if (codePoint >= kLatinFirst && codePoint < 0x100) return common.latin[codePoint - kLatinFirst];
  if (codePoint >= kBoxFirst && codePoint < kBoxFirst + 0x100) return common.box[codePoint - kBoxFirst];
  return lookedUp(codePoint);
}

}  // namespace varlin
