// Throughput of the VT102 emulator's processChar, and of libvterm's state
// and screen layers (80x24, UTF-8 on) over the same bytes, in one run:
//
//   build/vt102_bench
//
// Inputs: 50 MB of plain text lines, and the recorded output of real
// programs for the VT102 (tests/terminal/fixtures/vt102/*.stream: colour,
// line drawing, UTF-8) repeated to 50 MB. Each figure is the best of five
// passes over the whole input.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "terminal/vt102.h"

#ifdef VARLIN_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

using varlin::EmulatorHost;

constexpr std::size_t kInputBytes = 50u << 20;

struct NullHost : EmulatorHost {
  void logChar(std::uint8_t) override {}
  void printerChar(std::uint8_t) override {}
  void typeChar(std::uint8_t) override {}
  void bell() override {}
  void consoleChar(std::uint8_t) override {}
};

std::string plainText() {
  std::string text;
  text.reserve(kInputBytes + 100);
  std::uint32_t seed = 1;
  while (text.size() < kInputBytes) {
    seed = seed * 1103515245u + 12345u;
    const int length = 10 + static_cast<int>((seed >> 16) % 70);
    for (int i = 0; i < length; ++i) text += static_cast<char>(' ' + (i * 7 + length) % 95);
    text += "\r\n";
  }
  return text;
}

std::string recordedPrograms() {
  std::string once;
  std::vector<std::filesystem::path> paths;
  const std::filesystem::path dir = std::filesystem::path(VARLIN_FIXTURE_DIR) / "vt102";
  if (std::filesystem::is_directory(dir))
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".stream") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    once.append(std::istreambuf_iterator<char>(in), {});
  }
  if (once.empty()) return once;
  std::string text;
  text.reserve(kInputBytes + once.size());
  while (text.size() < kInputBytes) text += once;
  return text;
}

// One pass over the whole input, in MB/s.
template <typename Pass>
double megabytesPerSecond(const std::string& input, Pass pass) {
  const auto start = std::chrono::steady_clock::now();
  pass(input);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return static_cast<double>(input.size()) / 1e6 / took.count();
}

double emulator(const std::string& input) {
  return megabytesPerSecond(input, [](const std::string& bytes) {
    varlin::Video video;
    NullHost host;
    varlin::Vt102 emu(video, host);
    varlin::TermParams params;
    params.flags = varlin::TermParams::kHeathMode;
    emu.beginSession(params);
    for (char c : bytes) emu.processChar(static_cast<std::uint8_t>(c));
    // Keeps the work from being optimised away.
    if (video.cell(0, 0).ch == 0xFF) std::puts("");
  });
}

#ifdef VARLIN_HAVE_VTERM
double libvterm(const std::string& input) {
  return megabytesPerSecond(input, [](const std::string& bytes) {
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk)
      vterm_input_write(vt, bytes.data() + at, std::min(kChunk, bytes.size() - at));
    vterm_free(vt);
  });
}
#endif

// The passes of the two alternate, so that a change in the machine's load
// during the run weighs on both alike.
void report(const char* name, const std::string& input) {
  if (input.empty()) {
    std::printf("%-22s (no input)\n", name);
    return;
  }
  double ours = 0;
  double theirs = 0;
  for (int round = 0; round < 5; ++round) {
    ours = std::max(ours, emulator(input));
#ifdef VARLIN_HAVE_VTERM
    theirs = std::max(theirs, libvterm(input));
#endif
  }
  if (theirs > 0)
    std::printf("%-22s %8.1f MB/s %12.1f MB/s %8.1fx\n", name, ours, theirs, ours / theirs);
  else
    std::printf("%-22s %8.1f MB/s %17s\n", name, ours, "(not built)");
}

}  // namespace

int main() {
  std::printf("%-22s %13s %17s %9s\n", "input (50 MB)", "processChar", "libvterm", "ratio");
  report("plain text lines", plainText());
  report("recorded programs", recordedPrograms());
  return 0;
}
