/*
 * Sends print data to a file opened for appending, or through a pipe to a shell command run as a
 * child. Writing opens the target on demand, and the descriptor stays open across writes, so they
 * form one job until endJob or the destructor closes it. A positive child_ marks a command that
 * must still be waited for.
 */
#include "platform/files/printer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace varlin {

namespace {

// Writing to a pipe whose reader has gone raises SIGPIPE; it is held off for
// this thread and taken back if it came, so that the write just fails.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeHold() {
    // A SIGPIPE pending before the hold is not this write's and stays pending. Otherwise it is
    // consumed before the old mask returns, since unblocking first would deliver it.
    if (!alreadyPending_) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool alreadyPending_ = false;
};

}  // namespace

int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress was made, so going on could loop for ever.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

Printer::Printer(std::string target) : target_(std::move(target)) {}

Printer::~Printer() { endJob(); }

bool Printer::open() {
  if (fd_) return true;
  openError_.clear();
  bool opened;
  if (!target_.empty() && target_[0] == '|') {
    opened = openCommand(target_.substr(1));
  } else {
    fd_.reset(::open(target_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666));
    opened = static_cast<bool>(fd_);
  }
  if (!opened) {
    // Never 0, which write() would pass on as success.
    openErrno_ = errno != 0 ? errno : EIO;
    openError_ = "?Unable to open printer " + target_ + ": " + std::strerror(openErrno_);
  }
  return opened;
}

bool Printer::openCommand(const std::string& command) {
  int ends[2];
  // Close-on-exec keeps the write end out of the shell, where a copy would stop its input from
  // ever ending.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec. The command's
    // output would land on the screen, so it goes nowhere.
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(readEnd.get(), 0);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    // Blocked and ignored signals survive exec, so both are reset for the command.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  child_ = pid;
  fd_ = std::move(writeEnd);
  return true;
}

int Printer::write(std::span<const std::uint8_t> bytes) {
  if (!open()) return openErrno_;
  if (child_ < 0) return writeAll(fd_.get(), bytes.data(), bytes.size());
  SigpipeHold hold;
  return writeAll(fd_.get(), bytes.data(), bytes.size());
}

void Printer::endJob() {
  // Closed before the wait: a command reading to the end of its input would otherwise never
  // finish.
  fd_.reset();
  if (child_ > 0) {
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
}

}  // namespace varlin
