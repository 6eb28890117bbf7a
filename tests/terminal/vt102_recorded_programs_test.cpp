// Streams that real programs wrote for the VT102 emulator's terminal types
// (varlin-vt102-color, vt102), replayed through it: each must leave the
// screen, colours and cursor tmux showed for the same program and keys
// (fixtures/vt102/record.py makes them).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/vt102_screen_dump.h"

namespace varlin {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(VARLIN_FIXTURE_DIR) / "vt102";

// NAME.TYPE of each NAME.TYPE.stream.
std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
    if (entry.path().extension() == ".stream") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

class RecordedVt102Program : public testing::TestWithParam<std::string> {};

TEST_P(RecordedVt102Program, LeavesTheScreenTmuxShowed) {
  const std::string stream = readFile(kFixtures / (GetParam() + ".stream"));
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(replayedVt102Screen(stream), readFile(kFixtures / (GetParam() + ".screen")));
}

TEST(RecordedVt102Programs, EachProgramUnderBothTypes) {
  const std::vector<std::string> names = fixtureNames();
  for (const char* program : {"dialog", "htop", "less", "ls", "man", "shell", "tput", "vim"})
    for (const char* type : {"varlin-vt102-color", "vt102"})
      EXPECT_NE(std::find(names.begin(), names.end(), std::string(program) + "." + type), names.end())
          << program << " under " << type;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordedVt102Program, testing::ValuesIn(fixtureNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
}  // namespace varlin
