#pragma once
// File contents for transfer tests: reading a received file whole, and
// making test data.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace varlin::testing {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

inline std::string randomLetters(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>('A' + random() % 26);
  return data;
}

}  // namespace varlin::testing
