#include "platform/serial/exec_line.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process/child_process.h"
#include "platform/screen/terminal_entry.h"
#include "platform/serial/tty_speed.h"

namespace varlin {
namespace {

// Raw and at 9600, so speed detection finds a speed of the table and the
// command sees an 8-bit clean line; a command that wants a cooked terminal
// sets it up itself (stty sane).
bool makeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
  cfmakeraw(&settings);
  settings.c_cflag &= ~HUPCL;
  settings.c_cflag |= CLOCAL;
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

std::unique_ptr<ExecLine> ExecLine::start(const std::string& command, std::string& error,
                                          std::string_view terminalEntry) {
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  char name[128];
  if (ptsname_r(master.get(), name, sizeof name) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave || !makeRaw(slave.get()) || !makeRaw(master.get())) {
    error = std::strerror(errno);
    return nullptr;
  }
  // The size of the terminal screen the program emulates, for full-screen
  // programs the command runs.
  const winsize size{24, 80, 0, 0};
  ioctl(slave.get(), TIOCSWINSZ, &size);
  // Built before the fork: the child may only make async-signal-safe calls.
  const std::vector<std::string> environment = execLineEnvironment(terminalEntry);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    setsid();
    ioctl(slave.get(), TIOCSCTTY, 0);
    dup2(slave.get(), 0);
    dup2(slave.get(), 1);
    dup2(slave.get(), 2);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), envp.data());
    _exit(127);
  }
  // The command holds the slave now; once it lets go, reads on the master
  // fail and the line is lost.
  slave.reset();
  fcntl(master.get(), F_SETFL, fcntl(master.get(), F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<ExecLine>(new ExecLine(command, std::move(master), pid));
}

ExecLine::~ExecLine() {
  master_.reset();  // hangs up the command's terminal
  endChild(pid_);
}

std::optional<unsigned> ExecLine::speed() { return tty_speed::get(master_.get()); }

bool ExecLine::setSpeed(unsigned bitsPerSecond, std::string& error) {
  if (tty_speed::set(master_.get(), bitsPerSecond)) return true;
  error = "speed not supported";
  return false;
}

std::string ExecLine::describeLoss(int error) const {
  if (error == 0 || error == EIO) return "exec:" + command_ + ": the command ended";
  return "exec:" + command_ + ": " + std::strerror(error);
}

}  // namespace varlin
