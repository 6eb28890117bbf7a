#pragma once
// A virtual null-modem cable: socat joining two pseudo-terminals, reached
// through the links DIR/a and DIR/b.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial/serial_fd.h"

namespace varlin::testing_support {

class NullModem {
 public:
  static bool available() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      if (access((dirs.substr(start, end - start) + "/socat").c_str(), X_OK) == 0) return true;
      start = end + 1;
    }
    return false;
  }

  // Null if socat did not come up within a few seconds.
  static std::unique_ptr<NullModem> start() {
    char dir[] = "/tmp/varlin-cable-XXXXXX";
    if (!mkdtemp(dir)) return nullptr;
    std::unique_ptr<NullModem> cable(new NullModem(dir));
    int log[2];
    if (pipe2(log, O_CLOEXEC) != 0) return nullptr;
    const std::string a = "pty,raw,echo=0,link=" + cable->a();
    const std::string b = "pty,raw,echo=0,link=" + cable->b();
    cable->pid_ = fork();
    if (cable->pid_ == 0) {
      dup2(log[1], 2);
      execlp("socat", "socat", "-d", "-d", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(log[1]);
    cable->log_.reset(log[0]);
    // socat says when both ends are in place.
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (said.find("starting data transfer loop") == std::string::npos) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd probe{cable->log_.get(), POLLIN, 0};
      if (left.count() <= 0 || poll(&probe, 1, static_cast<int>(left.count())) <= 0) return nullptr;
      char buffer[512];
      const ssize_t n = ::read(cable->log_.get(), buffer, sizeof buffer);
      if (n <= 0) return nullptr;
      said.append(buffer, static_cast<std::size_t>(n));
    }
    // socat goes on logging (partial writes and the like); a full pipe
    // would stop it dead, so the log is read away until it exits.
    cable->logReader_ = std::thread([fd = cable->log_.get()] {
      char buffer[4096];
      while (::read(fd, buffer, sizeof buffer) > 0 || errno == EINTR) {
      }
    });
    return cable;
  }

  ~NullModem() {
    cut();
    if (logReader_.joinable()) logReader_.join();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Pulls the cable out: both ends hang up.
  void cut() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (logReader_.joinable()) logReader_.join();
  }

  std::string a() const { return dir_ + "/a"; }
  std::string b() const { return dir_ + "/b"; }

  // The far end, raw, as the host would hold it.
  static UniqueFd openRaw(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios settings{};
    if (fd && tcgetattr(fd.get(), &settings) == 0) {
      cfmakeraw(&settings);
      tcsetattr(fd.get(), TCSANOW, &settings);
    }
    return fd;
  }

 private:
  explicit NullModem(std::string dir) : dir_(std::move(dir)) {}
  std::string dir_;
  pid_t pid_ = -1;
  UniqueFd log_;
  std::thread logReader_;
};

}  // namespace varlin::testing_support
