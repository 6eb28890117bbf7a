#include "terminal/mode_line.h"

#include <array>
#include <string_view>

namespace varlin {
namespace {

// By the speed field, the port's baudIndex low byte.
constexpr std::array<std::string_view, 14> kSpeeds = {
    "45.5", "  50", "  75", " 110", " 135", " 150", " 300",
    " 600", "1200", "1800", "2000", "2400", "4800", "9600"};
// By the parity field, in PortConfig's order.
constexpr std::array<std::string_view, 5> kParities = {"Even", "Mark", "None", "Odd ", "Spc "};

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
  line += params.speed < kSpeeds.size() ? kSpeeds[params.speed] : "Unk ";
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
