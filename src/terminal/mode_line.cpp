#include "terminal/mode_line.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace varlin {
namespace {

// By the speed field, the port's baudIndex low byte, for the PC's speeds.
constexpr std::array<std::string_view, 14> kSpeeds = {
    "45.5", "  50", "  75", " 110", " 135", " 150", " 300",
    " 600", "1200", "1800", "2000", "2400", "4800", "9600"};
// By the parity field, in PortConfig's order.
constexpr std::array<std::string_view, 5> kParities = {"Even", "Mark", "None", "Odd ", "Spc "};

// The faster speeds by their number up to 6 digits, beyond that in Mbit/s
// ("1.15M", "12M"): the line stays within 79 columns, as a character in the
// 80th would scroll the screen.
std::string speedField(const TermParams& params) {
  if (params.speed < kSpeeds.size()) return std::string(kSpeeds[params.speed]);
  const std::uint32_t speed = params.bitsPerSecond;
  if (speed == 0) return "Unk ";
  if (speed < 1'000'000) return std::to_string(speed);
  char text[16];
  std::snprintf(text, sizeof text, "%.3gM", speed / 1e6);
  return text;
}

}  // namespace

std::string escapeCharPair(std::uint8_t escapeChar) {
  if (escapeChar < 0x20) return {'^', static_cast<char>(escapeChar + 0x40)};
  return {' ', static_cast<char>(escapeChar)};
}

std::string escapeCharName(std::uint8_t escapeChar) {
  if (escapeChar < 0x20) return std::string("Control-") + static_cast<char>(escapeChar + 0x40);
  return std::string(1, static_cast<char>(escapeChar));
}

std::string modeLine(const TermParams& params) {
  std::string line = "Esc chr: " + escapeCharPair(params.escapeChar);
  line += ", Port: ";
  line += params.port == 1 ? "1" : "2";
  line += ", Speed: ";
  line += speedField(params);
  line += ", Parity: ";
  line += params.parity < kParities.size() ? kParities[params.parity] : "    ";
  line += ", Echo: ";
  line += params.has(TermParams::kLocalEcho) ? "Rem" : "Lcl";
  line += ", Type ";
  line += escapeCharPair(params.escapeChar);
  line += "? for Help";
  return line;
}

}  // namespace varlin
