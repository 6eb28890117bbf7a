// Streams that real programs wrote for this terminal type, replayed through
// the emulator: each must leave the screen tmux showed for the same program
// and keys under its own terminal type (fixtures/record.py makes them).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/screen_dump.h"

namespace varlin {
namespace {

const std::filesystem::path kFixtures = VARLIN_FIXTURE_DIR;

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

class RecordedProgram : public testing::TestWithParam<std::string> {};

TEST_P(RecordedProgram, LeavesTheScreenTmuxShowed) {
  const std::string stream = readFile(kFixtures / (GetParam() + ".stream"));
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(replayedScreen(stream), readFile(kFixtures / (GetParam() + ".screen")));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordedProgram, testing::ValuesIn(fixtureNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace varlin
