#pragma once
// What a COM port is wired to: a tty device, a TCP connection or a command
// on a pseudo-terminal. The driver reads, writes and polls the descriptor
// itself; a line only knows how it is opened, how fast it runs, how it sends
// BREAK and how it lets go.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varlin {

// The modem control lines of a tty: the two it drives and the four it reads.
struct ModemLines {
  bool dtr = false;
  bool rts = false;
  bool cts = false;
  bool dsr = false;
  bool dcd = false;
  bool ri = false;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Non-blocking descriptor for reading, writing and poll.
  virtual int fd() const = 0;
  // write(2) for this line; -1 with errno as write sets it.
  virtual ssize_t writeSome(const std::uint8_t* data, std::size_t size);
  // The speed the line runs at, in bits per second; nothing for a line
  // that has no speed (TCP).
  virtual std::optional<unsigned> speed() = 0;
  // False, with the reason in `error`, when the line cannot run at that speed.
  virtual bool setSpeed(unsigned bitsPerSecond, std::string& error) = 0;
  // How many characters must wait before a poll of fd() says it is
  // readable (1 as opened). False if the line cannot hold its wake-up so.
  virtual bool setReadMinimum(unsigned char count) {
    static_cast<void>(count);
    return false;
  }
  // Holds DTR and RTS up or down. False if the line has no such lines.
  virtual bool setModemLines(bool dtr, bool rts) {
    static_cast<void>(dtr);
    static_cast<void>(rts);
    return false;
  }
  // The kernel's RTS/CTS flow control. False if the line cannot have it on.
  virtual bool setHardwareFlow(bool on) { return !on; }
  // The modem lines as the device reports them; nothing if it has none.
  virtual std::optional<ModemLines> modemLines() { return std::nullopt; }
  virtual void sendBreak() = 0;
  // Returns once what was written has left the machine, as far as the line
  // can tell.
  virtual void drain() = 0;
  // Whether the line can be had again once it is lost: a device plugged
  // in again, a connection made again (not a command that has ended).
  virtual bool comesBack() const { return false; }
  // Why the line is gone, for the "?Lost the line" message: `error` is the
  // errno of the failed read or write, 0 for end of file.
  virtual std::string describeLoss(int error) const = 0;
};

enum class LineKind { Tty, Tcp, Exec };

// "tcp:HOST:PORT", "exec:COMMAND", anything else a device path.
LineKind lineKindOf(std::string_view spec);

// Opens the line a spec names; on failure returns null with a short reason
// ("No such file or directory", "in use by another program"). An exec:
// line's command gets `terminalEntry` as its TERM (the Heath-19's entry when
// not given).
std::unique_ptr<SerialLine> openLine(const std::string& spec, std::string& error);
std::unique_ptr<SerialLine> openLineForTerminal(const std::string& spec, std::string& error,
                                                std::string_view terminalEntry);

}  // namespace varlin
