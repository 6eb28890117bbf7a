#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/serial/serial_fd.h"
#include "platform/process/signals.h"

namespace varlin {
namespace {

constexpr int kEndBoundMs = 1000;
constexpr std::string_view kHoldText = "\r\n[Press any key to return to Varlin-MS]";

// SIGCHLD wakes a pipe while a child runs, so its end (or a stop) can be
// waited for in poll beside the program's own signals.
int childPipe[2] = {-1, -1};

void onChildSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(childPipe[1], &byte, 1);
  errno = savedErrno;
}

class ChildSignal {
 public:
  ChildSignal() {
    if (childPipe[0] < 0 && pipe2(childPipe, O_NONBLOCK | O_CLOEXEC) != 0) childPipe[0] = -1;
    struct sigaction action {};
    action.sa_handler = onChildSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &action, &previous_);
  }
  ~ChildSignal() { sigaction(SIGCHLD, &previous_, nullptr); }
  ChildSignal(const ChildSignal&) = delete;
  ChildSignal& operator=(const ChildSignal&) = delete;

  int fd() const { return childPipe[0]; }
  void drain() const {
    char bytes[64];
    while (childPipe[0] >= 0 && read(childPipe[0], bytes, sizeof bytes) > 0) {
    }
  }

 private:
  struct sigaction previous_ {};
};

enum class Woke { Ready, Interrupt, Terminate, CannotWait };

// Blocks until `fd` is readable or one of the program's signals asks for
// something; a resize is passed on to the frontend in place.
Woke waitReadable(Pc& pc, int fd) {
  const int signalFd = pc.watchesSignals() ? signals::wakeFd() : -1;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {signalFd, POLLIN, 0}};
    if (poll(fds, signalFd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return Woke::CannotWait;
    }
    if (signalFd >= 0 && fds[1].revents) {
      switch (signals::take()) {
        case signals::Pending::Terminate: return Woke::Terminate;
        case signals::Pending::Interrupt: return Woke::Interrupt;
        case signals::Pending::Resize: pc.frontend.resized(); break;
        case signals::Pending::None: break;
      }
    }
    if (fds[0].revents) return Woke::Ready;
  }
}

[[noreturn]] void endProgram(Pc& pc) { pc.shutdown(128 + signals::terminatingSignal()); }

// Waits up to `ms` for the child to end, blocked in poll on a pidfd where
// the kernel has them. True once it is reaped.
bool reapWithin(pid_t pid, int ms) {
  if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
#ifdef SYS_pidfd_open
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    while (poll(&ended, 1, ms) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
  }
#else
  (void)ms;
#endif
  return waitpid(pid, nullptr, WNOHANG) == pid;
}

struct ChildFds {
  int in = -1;
  int out = -1;
  int err = -1;
  // The terminal the child is to own as its foreground process group, or
  // -1 to leave it in the program's group.
  int terminal = -1;
};

// Starts the program; -1 when it could not be executed (the child reports
// the failure of its exec through a pipe that a successful exec closes).
pid_t spawn(const ChildProgram& program, const ChildFds& fds) {
  // Everything the child needs is made before fork: in a process with
  // threads only async-signal-safe calls may follow it.
  std::vector<char*> argv;
  for (const std::string& word : program.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const std::string directory = program.directory.string();

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(report[0]);
    if (fds.terminal >= 0) {
      setpgid(0, 0);
      // A group not in the foreground may take the terminal only while it
      // holds SIGTTOU off.
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      tcsetpgrp(fds.terminal, getpid());
    }
    dup2(fds.in, 0);
    dup2(fds.out, 1);
    dup2(fds.err, 2);
    // The program ignores SIGPIPE and catches others; the child starts with
    // every signal as a program expects it.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int number : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD,
                       SIGWINCH})
      sigaction(number, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (directory.empty() || chdir(directory.c_str()) == 0) execv(program.path.c_str(), argv.data());
    const int failure = errno;
    [[maybe_unused]] ssize_t ignored = write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  ::close(report[1]);
  // Also here, so the group exists whichever of the two runs first.
  if (fds.terminal >= 0) setpgid(pid, pid);
  int failure = 0;
  ssize_t got;
  while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got > 0) {
    // It exits at once.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

// Until the child has ended. `target` is whom SIGINT is passed on to and who
// is let go on when it stops: with no shell to come back to, a stopped child
// would hold the terminal for ever. False when the program was asked to end
// meanwhile; the child has been ended then.
bool waitForEnd(Pc& pc, const ChildSignal& childSignal, pid_t pid, pid_t target) {
  for (;;) {
    childSignal.drain();
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (reaped == pid) {
      if (!WIFSTOPPED(status)) return true;
      kill(target, SIGCONT);
      continue;
    }
    if (reaped < 0 && errno != EINTR) return true;
    const Woke woke = childSignal.fd() < 0 ? Woke::CannotWait : waitReadable(pc, childSignal.fd());
    switch (woke) {
      case Woke::Ready: break;
      case Woke::Interrupt: kill(target, SIGINT); break;
      case Woke::Terminate: endChild(pid); return false;
      case Woke::CannotWait:
        // Without the wake-up pipe the end is waited for in waitpid itself.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return true;
    }
  }
}

// The terminal handed to a child, with its modes and foreground group as
// they were, given back when this goes.
class TerminalLoan {
 public:
  explicit TerminalLoan(int fd) {
    if (fd < 0 || !isatty(fd) || tcgetpgrp(fd) != getpgrp()) return;
    if (tcgetattr(fd, &modes_) != 0) return;
    fd_ = fd;
  }
  ~TerminalLoan() { takeBack(); }
  TerminalLoan(const TerminalLoan&) = delete;
  TerminalLoan& operator=(const TerminalLoan&) = delete;

  // The terminal, or -1 when there is none to hand over.
  int fd() const { return fd_; }
  void takeBack() {
    if (fd_ < 0) return;
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &previous);
    tcsetpgrp(fd_, getpgrp());
    // Whatever the child left (raw mode after a crash, no echo) is undone.
    tcsetattr(fd_, TCSADRAIN, &modes_);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

 private:
  int fd_ = -1;
  termios modes_{};
};

void writeAllOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Leaves the child's output on the terminal until a key is pressed. The key
// is read here, in the terminal's own modes with only echo and line editing
// off, and thrown away with anything typed ahead of it.
void holdUntilKey(Pc& pc, int terminal) {
  writeAllOut(kHoldText);
  termios modes{};
  if (tcgetattr(terminal, &modes) != 0) return;
  termios oneKey = modes;
  oneKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  oneKey.c_cc[VMIN] = 1;
  oneKey.c_cc[VTIME] = 0;
  tcsetattr(terminal, TCSANOW, &oneKey);
  const Woke woke = waitReadable(pc, terminal);
  tcflush(terminal, TCIFLUSH);
  tcsetattr(terminal, TCSANOW, &modes);
  if (woke == Woke::Terminate) endProgram(pc);
}

// The child's output as console text, on lines of its own: LF becomes CR
// LF, and the line end that closes the output is left for the next prompt.
class ConsoleWriter {
 public:
  explicit ConsoleWriter(Pc& pc) : pc_(pc) {}
  void write(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8 + 2);
    for (char c : bytes) {
      if (lineEndHeld_) text += "\r\n";
      lineEndHeld_ = c == '\n';
      if (!lineEndHeld_) text.push_back(c);
    }
    pc_.console.print(text);
    pc_.frontend.present(pc_.video);
  }

 private:
  Pc& pc_;
  bool lineEndHeld_ = true;  // the output starts below the command
};

}  // namespace

void endChild(pid_t pid) {
  kill(-pid, SIGHUP);
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);  // in case it has left its process group, or never had one
  kill(-pid, SIGCONT);
  kill(pid, SIGCONT);
  if (!reapWithin(pid, kEndBoundMs)) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

ChildOutcome runOnTerminal(Pc& pc, const ChildProgram& program, bool holdOutput) {
  // In a script's output the child's lines come below the command.
  if (!pc.frontend.fullScreen()) pc.console.print("\r\n");
  pc.frontend.suspend();
  ChildOutcome outcome = ChildOutcome::Ended;
  bool ending = false;
  {
    // The terminal is the one the frontend reads keys from, if any.
    TerminalLoan terminal(pc.frontend.inputFd());
    UniqueFd nothing;
    ChildFds fds{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, terminal.fd()};
    if (terminal.fd() < 0) {
      // Standard input holds the script's next commands, not the child's.
      nothing.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      fds.in = nothing.get();
    }
    const ChildSignal childSignal;
    const pid_t pid = spawn(program, fds);
    if (pid < 0) {
      outcome = ChildOutcome::NotStarted;
    } else {
      ending = !waitForEnd(pc, childSignal, pid, terminal.fd() >= 0 ? -pid : pid);
    }
    terminal.takeBack();
    if (ending) endProgram(pc);
    if (outcome == ChildOutcome::Ended && holdOutput && pc.frontend.fullScreen() && terminal.fd() >= 0)
      holdUntilKey(pc, terminal.fd());
  }
  pc.frontend.resume();
  return outcome;
}

ChildOutcome runCaptured(Pc& pc, const ChildProgram& program) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return ChildOutcome::NotStarted;
  UniqueFd output(ends[0]);
  UniqueFd childOutput(ends[1]);
  const UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const ChildSignal childSignal;
  const pid_t pid = spawn(program, ChildFds{nothing.get(), childOutput.get(), childOutput.get(), -1});
  childOutput.reset();
  if (pid < 0) return ChildOutcome::NotStarted;

  ConsoleWriter console(pc);
  char bytes[4096];
  for (;;) {
    const Woke woke = waitReadable(pc, output.get());
    if (woke == Woke::Terminate) {
      endChild(pid);
      endProgram(pc);
    }
    if (woke == Woke::Interrupt) {
      kill(pid, SIGINT);
      continue;
    }
    const ssize_t n = read(output.get(), bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    console.write(std::string_view(bytes, static_cast<std::size_t>(n)));
  }
  if (!waitForEnd(pc, childSignal, pid, pid)) endProgram(pc);
  return ChildOutcome::Ended;
}

}  // namespace varlin
