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
  virtual void sendBreak() = 0;
  // Returns once what was written has left the machine, as far as the line
  // can tell.
  virtual void drain() = 0;
  // Why the line is gone, for the "?Lost the line" message: `error` is the
  // errno of the failed read or write, 0 for end of file.
  virtual std::string describeLoss(int error) const = 0;
};

enum class LineKind { Tty, Tcp, Exec };

// "tcp:HOST:PORT", "exec:COMMAND", anything else a device path.
LineKind lineKindOf(std::string_view spec);

// Opens the line a spec names; on failure returns null with a short reason
// ("No such file or directory", "in use by another program").
std::unique_ptr<SerialLine> openLine(const std::string& spec, std::string& error);

}  // namespace varlin
