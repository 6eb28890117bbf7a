// Receive throughput through the ring over a pseudo-terminal pair, and what
// the consumer costs while it waits for input that does not come.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_port.h"

namespace {

using varlin::PortConfig;
using varlin::SerialPort;
using varlin::UniqueFd;

// The host side is the pty master; the port opens the slave as a tty line.
struct PtyPair {
  UniqueFd master;
  std::string slavePath;

  PtyPair() {
    int masterFd = -1, slaveFd = -1;
    char name[128];
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&masterFd, &slaveFd, name, &raw, nullptr) != 0) return;
    master.reset(masterFd);
    ::close(slaveFd);  // the port opens it by name
    fcntl(master.get(), F_SETFL, O_NONBLOCK);
    slavePath = name;
  }
};

// Writes `size` bytes into the master as fast as the pty takes them, and
// reads away what the port sends back (its stop and resume characters).
void hostWrites(int master, const std::vector<std::uint8_t>& payload, std::size_t size) {
  std::size_t sent = 0;
  std::uint8_t discard[256];
  while (sent < size) {
    pollfd fd{master, POLLOUT | POLLIN, 0};
    if (poll(&fd, 1, 5000) <= 0) return;
    if (fd.revents & POLLIN) [[maybe_unused]] ssize_t ignored = ::read(master, discard, sizeof discard);
    if (fd.revents & POLLOUT) {
      const std::size_t at = sent % payload.size();
      const std::size_t chunk = std::min(size - sent, payload.size() - at);
      const ssize_t put = ::write(master, payload.data() + at, chunk);
      if (put > 0) sent += static_cast<std::size_t>(put);
    }
  }
}

void ReceiveThroughput(benchmark::State& state) {
  PtyPair pty;
  if (pty.slavePath.empty()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::array<PortConfig, 2> configs{};
  configs[0].flowControl = static_cast<std::uint8_t>(state.range(0));
  SerialPort port(configs, {pty.slavePath, "/dev/null"}, [](std::string_view) {});
  if (!port.openPort()) {
    state.SkipWithError("cannot open the pty");
    return;
  }
  // Printable text: nothing the handler drops or takes for flow control.
  std::vector<std::uint8_t> payload(64 * 1024);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(' ' + i % 95);
  const std::size_t perIteration = 1 << 20;
  std::size_t waits = 0;

  for (auto _ : state) {
    std::thread host(hostWrites, pty.master.get(), std::cref(payload), perIteration);
    std::size_t received = 0;
    while (received < perIteration) {
      while (port.receiveByte()) ++received;
      if (received >= perIteration) break;
      pollfd wake{port.wakeFd(), POLLIN, 0};
      ++waits;
      if (poll(&wake, 1, 5000) <= 0) break;
    }
    host.join();
    if (received != perIteration) {
      state.SkipWithError("bytes went missing");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
  state.counters["overflows"] = static_cast<double>(port.overflowCount());
  state.counters["bytes_per_wait"] =
      waits ? static_cast<double>(state.iterations() * perIteration) / static_cast<double>(waits) : 0;
}
BENCHMARK(ReceiveThroughput)->ArgName("flow")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One second of waiting for input that never comes, as the packet layer
// waits: drain, then sleep in poll on the wake-up descriptor until the
// deadline. The CPU time spent over it should be nil.
void IdleWaitCpu(benchmark::State& state) {
  PtyPair pty;
  std::array<PortConfig, 2> configs{};
  SerialPort port(configs, {pty.slavePath, "/dev/null"}, [](std::string_view) {});
  if (pty.slavePath.empty() || !port.openPort()) {
    state.SkipWithError("cannot open the pty");
    return;
  }
  double mainCpu = 0, processCpu = 0;
  int wakeUps = 0;
  for (auto _ : state) {
    const double threadStart = threadCpuSeconds();
    const double processStart = processCpuSeconds();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
      while (port.receiveByte()) {
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd wake{port.wakeFd(), POLLIN, 0};
      if (poll(&wake, 1, static_cast<int>(left.count())) > 0) ++wakeUps;
    }
    mainCpu += threadCpuSeconds() - threadStart;
    processCpu += processCpuSeconds() - processStart;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["main_thread_cpu_us"] = mainCpu / n * 1e6;
  state.counters["process_cpu_us"] = processCpu / n * 1e6;
  state.counters["wake_ups"] = wakeUps / n;
}
BENCHMARK(IdleWaitCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
