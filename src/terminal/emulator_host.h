#pragma once
// What an emulator hands to the terminal loop: the session log, the printer,
// characters for the host, the bell and the console (emulation off). The
// emulators do no I/O of their own.

#include <cstdint>

namespace varlin {

class EmulatorHost {
 public:
  virtual ~EmulatorHost() = default;
  // The session log (only while loggingActive is set in TermParams).
  virtual void logChar(std::uint8_t c) = 0;
  // The printer echo (only while printerEcho is on), and what a host sends
  // the printer through the terminal.
  virtual void printerChar(std::uint8_t c) = 0;
  // The host's print job is over (the VT102's printer controller mode
  // ended): what was printed can go to the printer.
  virtual void printerJobEnded() {}
  // A character for the host: the identify reply (through typeChar).
  virtual void typeChar(std::uint8_t c) = 0;
  // A report the terminal makes of its own accord (device attributes, the
  // cursor position). Sent as typed unless the loop sends it otherwise.
  virtual void replyChar(std::uint8_t c) { typeChar(c); }
  virtual void bell() = 0;
  // Emulation off: the character goes through the DOS console.
  virtual void consoleChar(std::uint8_t c) = 0;
};

}  // namespace varlin
