#pragma once
// Process signals as events the main thread can wait on: the handlers only
// note the signal and wake a pipe; the program acts on it in its own time.

#include <csignal>

namespace varlin::signals {

enum class Pending { None, Interrupt, Terminate, Resize };

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGWINCH (once).
void install();
// The descriptor that becomes readable when a signal arrives; -1 before install().
int wakeFd();
// Takes the most urgent pending signal (Terminate before Interrupt before
// Resize) and drains the wake-up pipe when none remains.
Pending take();
// The signal number that asked the program to end, for the exit status.
int terminatingSignal();

}  // namespace varlin::signals
