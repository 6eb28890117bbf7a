#pragma once
// The two ports' lines: which line each COM port is wired to, and each
// line's life. A line is opened when first needed, with its reader thread,
// and kept until it is lost or let go of; a loss is reported once, and the
// next command that needs the line opens it anew. What the port records say
// of the line itself (its speed, the modem lines, RTS/CTS) goes to it here.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial/port_config.h"
#include "platform/serial/port_line.h"
#include "platform/serial/reader_delivery.h"
#include "platform/serial/receive_handoff.h"
#include "platform/serial/serial_line.h"

namespace varlin {

class PortLines {
 public:
  using MessageSink = std::function<void(std::string_view)>;
  using LineOpener =
      std::function<std::unique_ptr<SerialLine>(const std::string& spec, std::string& error)>;

  // What a line is wanted for. Within a command's stream of bytes a lost
  // line stays lost; a command opens it anew; at start-up a line that
  // cannot be opened is only a warning. A line that is waited for after
  // its loss is tried without a word until it opens.
  enum class Use { InStream, Command, Startup, Return };

  // `configs` are the ports' records (COM1, COM2), read and written in place.
  PortLines(std::array<PortConfig, 2>& configs, std::array<std::string, 2> lineSpecs, MessageSink show,
            LineOpener opener, ReceiveHandoff& handoff, ReaderDelivery& readers);

  // COM1 is 0, COM2 1.
  PortLine& port(int index) { return ports_[index]; }
  const PortLine& port(int index) const { return ports_[index]; }

  // Makes sure `port` has a line for `use`: a lost one is reported (and
  // outside a stream let go of), a missing one opened. False, after a "?"
  // message, if there is none. Every write asks, so an open line costs no
  // call.
  bool usable(PortLine& port, Use use) { return (port.line && !port.lost.load()) || obtainLine(port, use); }
  // Lets go of `port`'s line: delivery from it stops, its reader ends, what
  // was written leaves unless the line is lost.
  void endLine(PortLine& port);
  // "?Lost the line", once per loss.
  void reportLoss(PortLine& port);
  // An awaited line opened again from `where` (its path, or the device its
  // stable name leads to) with the record's speed, modem lines and flow
  // control. False, without a message, while it cannot be opened.
  bool reopen(PortLine& port, const std::string& where);
  // Bytes that came while the port was closed had no handler to take them:
  // they are thrown away, as the UART's were. A line that hung up meanwhile
  // is marked lost (false). `discarded`, when given, is set to whether any
  // byte went.
  bool discardStaleInput(PortLine& port, bool* discarded = nullptr);

  // SET BAUD on `port`, whose record holds the new setting: see
  // SerialPort::setSpeed.
  bool setSpeed(PortLine& port, std::uint16_t previous, std::uint32_t previousOther);
  // Start-up: COM1's record takes the speed its line runs at.
  void detectSpeed();

  // `port`'s line, if it is there, takes its record's modem lines and
  // RTS/CTS.
  void applyLineControls(PortLine& port);
  // DTR and RTS down on `port`'s line; false if it is not there or has none.
  bool dropModemLines(PortLine& port);
  // The modem lines as `port`'s device reports them; nothing if the line is
  // not there or has none.
  std::optional<ModemLines> modemLines(const PortLine& port) const;

  // Lets go of every line.
  void release();

 private:
  bool obtainLine(PortLine& port, Use use);
  bool startLine(PortLine& port, Use use, const std::string& where);
  PortConfig& configOf(const PortLine& port) { return configs_[&port == &ports_[0] ? 0 : 1]; }

  std::array<PortConfig, 2>& configs_;
  std::array<PortLine, 2> ports_;
  MessageSink show_;
  LineOpener opener_;
  ReceiveHandoff& handoff_;
  ReaderDelivery& readers_;
};

}  // namespace varlin
