#pragma once
// What each side of a transfer test is set to. A program starts offering
// the CRC, a window of 31 and long packets of 9024; a side at the basic
// values offers nothing beyond the nine Send-Init fields: stop-and-wait,
// normal packets, the one-character check. Tests of the protocol run their
// sides in each pairing of the two.

#include <ostream>
#include <string>
#include <string_view>

#include "settings/link_params.h"

namespace varlin::testing {

inline LinkParams basicLink() {
  LinkParams link;
  link.blockCheckType = 1;
  link.blockCheckSetting = 1;
  link.windowSetting = 1;
  link.longPacketsSetting = 0;
  return link;
}

// The basic values as typed commands, for a program's input.
inline constexpr std::string_view kBasicSettings =
    "set block-check-type 1\rset transfer window 1\rset transfer long-packets 0\r";

// The settings typed on the first side (the sender, or the client) and on
// the second.
struct Pairing {
  const char* name;  // a test name's part: letters, digits and '_'
  std::string_view first;
  std::string_view second;
};

inline constexpr Pairing kPairings[] = {
    {"both_basic", kBasicSettings, kBasicSettings},
    {"both_at_the_defaults", "", ""},
    {"defaults_to_basic", "", kBasicSettings},
    {"basic_to_defaults", kBasicSettings, ""},
};

// A pairing in a test's name and its failure messages.
inline void PrintTo(const Pairing& pairing, std::ostream* out) { *out << pairing.name; }

// For INSTANTIATE_TEST_SUITE_P: each instance named by its pairing.
struct PairingName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};

}  // namespace varlin::testing
