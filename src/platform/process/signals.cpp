/*
 * Turns four process signals into flags plus a byte in a pipe. The handler sets a flag and writes
 * the byte; the main thread waits on the pipe and calls take, which returns one event per call.
 */
#include "platform/process/signals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace varlin::signals {
namespace {

int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t interruptFlag = 0;
volatile std::sig_atomic_t terminateSignal = 0;
volatile std::sig_atomic_t resizeFlag = 0;

void onSignal(int number) {
  // The write below may change errno, which the interrupted code could be about to read.
  const int savedErrno = errno;
  if (number == SIGINT)
    interruptFlag = 1;
  else if (number == SIGWINCH)
    resizeFlag = 1;
  else
    terminateSignal = number;
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(wakePipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

void install() {
  if (wakePipe[0] >= 0) return;
  // The pipe comes before the handlers because they write to it. Non-blocking ends keep a full
  // pipe from stalling the handler and let the drain in take stop.
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaction(number, &action, nullptr);
}

int wakeFd() { return wakePipe[0]; }

Pending take() {
  // Drain first: a signal that lands after the checks below leaves its byte
  // in the pipe, so the next wait wakes for it.
  if (wakePipe[0] >= 0) {
    char drain[64];
    while (read(wakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  Pending pending = Pending::None;
  // This flag is never cleared, so once set, later calls return Terminate again.
  if (terminateSignal != 0) {
    pending = Pending::Terminate;
  } else if (interruptFlag != 0) {
    interruptFlag = 0;
    pending = Pending::Interrupt;
  } else if (resizeFlag != 0) {
    resizeFlag = 0;
    pending = Pending::Resize;
  }
  // The drain took the bytes of all pending signals, so one is put back for the events still
  // waiting.
  if (pending != Pending::None && (interruptFlag != 0 || resizeFlag != 0) && wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(wakePipe[1], &byte, 1);
  }
  return pending;
}

int terminatingSignal() { return terminateSignal; }

}  // namespace varlin::signals
