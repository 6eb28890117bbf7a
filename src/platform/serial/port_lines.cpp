#include "platform/serial/port_lines.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/serial/event_flag.h"
#include "platform/serial/line_io.h"
#include "platform/serial/line_return.h"
#include "platform/serial/serial_speed_table.h"

namespace varlin {

PortLines::PortLines(std::array<PortConfig, 2>& configs, std::array<std::string, 2> lineSpecs, MessageSink show,
                     LineOpener opener, ReceiveHandoff& handoff, ReaderDelivery& readers)
    : configs_(configs), show_(std::move(show)), opener_(std::move(opener)), handoff_(handoff), readers_(readers) {
  ports_[0].name = "COM1";
  ports_[1].name = "COM2";
  ports_[0].spec = std::move(lineSpecs[0]);
  ports_[1].spec = std::move(lineSpecs[1]);
}

void PortLines::release() {
  for (PortLine& port : ports_)
    if (port.line) endLine(port);
}

// The slow way of usable(): the line is missing or lost.
bool PortLines::obtainLine(PortLine& port, Use use) {
  if (port.awaited && use == Use::InStream) return false;
  if (port.line && port.lost.load()) {
    reportLoss(port);
    // Within a command the line stays lost; the next command opens it anew.
    if (use == Use::InStream) return false;
    endLine(port);
  }
  return port.line || startLine(port, use, port.spec);
}

bool PortLines::reopen(PortLine& port, const std::string& where) {
  if (port.line) endLine(port);
  if (!startLine(port, Use::Return, where)) return false;
  port.awaited = false;
  // A device plugged in again starts at its own speed, not the record's.
  const std::optional<unsigned> speed = bitsPerSecondOf(configOf(port));
  std::string error;
  if (lineKindOf(port.spec) == LineKind::Tty && speed && !port.line->setSpeed(*speed, error))
    show_("\r\n?Unable to set the speed of " + port.name + " line " + where + " (" + error + ")");
  return true;
}

bool PortLines::startLine(PortLine& port, Use use, const std::string& where) {
  std::string error;
  UniqueFd control = newEventFlag();
  std::unique_ptr<SerialLine> line;
  if (!control)
    error = std::strerror(errno);
  else
    line = opener_(where, error);
  if (!line) {
    if (use == Use::Return) return false;
    // At start-up it is a warning: the program starts all the same.
    show_(std::string(use == Use::Startup ? "\r\n?Warning: Unable" : "\r\n?Unable") + " to open " + port.name +
          " line " + port.spec + " (" + error + ")");
    return false;
  }
  port.line = std::move(line);
  port.generation = newWaitGeneration();
  port.control = std::move(control);
  port.lost = false;
  port.lossReported = false;
  port.lossReason.clear();
  port.usedByCommand = false;
  port.outputCharTime.reset();
  port.outputLeavesAt = {};
  // Learnt from the name the user gave, while the device is there; a line
  // found again under another name keeps what was learnt.
  if (use != Use::Return && lineKindOf(port.spec) == LineKind::Tty)
    port.stableName = stableNameOf(kSerialByIdDir, port.spec);
  // At once, so that lines the settings keep down are up no longer than
  // the open itself holds them (the kernel raises both as it opens a tty).
  applyLineControls(port);
  readers_.start(port);
  if (port.pendingSpeed) {
    const unsigned speed = *std::exchange(port.pendingSpeed, std::nullopt);
    if (!port.line->setSpeed(speed, error))
      show_("\r\n?Unable to set the speed of " + port.name + " line " + port.spec + " (" + error + ")");
  }
  return true;
}

void PortLines::endLine(PortLine& port) {
  if (handoff_.delivering == &port) {
    std::lock_guard lock(handoff_.mutex);
    handoff_.delivering = nullptr;
    handoff_.claimed = false;
    handoff_.readerAside = false;
  }
  readers_.stop(port);
  if (!port.lost.load()) port.line->drain();
  port.line.reset();
  port.control.reset();
  port.lost = false;
  port.lossReported = false;
}

void PortLines::reportLoss(PortLine& port) {
  if (port.lossReported) return;
  port.lossReported = true;
  std::string reason;
  {
    std::lock_guard lock(handoff_.mutex);
    reason = port.lossReason;
  }
  show_("\r\n?Lost the line to " + port.name + " (" + reason + ")");
  readers_.settleWake();
}

bool PortLines::discardStaleInput(PortLine& port, bool* discarded) {
  if (discarded) *discarded = false;
  const int fd = port.line->fd();
  pollfd probe{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))) {
    handoff_.markLost(port, (probe.revents & POLLHUP) || (probe.revents & POLLERR) ? EIO : 0);
    return false;
  }
  int queued = 0;
  if (ioctl(fd, FIONREAD, &queued) != 0 || queued <= 0) return true;
  if (discarded) *discarded = true;
  std::uint8_t discard[kLineChunk];
  // Only what is queued now: a host that never stops talking does not keep
  // us here.
  auto left = static_cast<std::size_t>(queued);
  while (left > 0) {
    const ssize_t got = ::read(fd, discard, std::min(left, sizeof discard));
    if (got < 0 && isTransient(errno)) break;
    if (got <= 0) {
      handoff_.markLost(port, got == 0 ? 0 : errno);
      return false;
    }
    left -= static_cast<std::size_t>(got);
  }
  return true;
}

bool PortLines::setSpeed(PortLine& port, std::uint16_t previous, std::uint32_t previousOther) {
  PortConfig& config = configOf(port);
  const std::optional<unsigned> speed = bitsPerSecondOf(config);
  auto refuse = [&] {
    config.baudIndex = previous;
    config.otherSpeed = previousOther;
    show_("\r\nUnimplemented baud rate");
    return false;
  };
  if (!speed) return refuse();
  // A connection has no speed to set: the setting is kept and that is all.
  if (lineKindOf(port.spec) == LineKind::Tcp) return true;
  if (!usable(port, Use::Command)) {
    port.pendingSpeed = *speed;  // set when the line opens
    return false;
  }
  // A speed the driver refuses, or makes too far from the one asked, is
  // one this line does not implement.
  std::string error;
  port.outputCharTime.reset();
  if (!port.line->setSpeed(*speed, error)) return refuse();
  return true;
}

void PortLines::detectSpeed() {
  PortLine& port = ports_[0];
  // A connection has no speed: it stays unknown, which is no cause for a
  // warning, and nothing is connected just to learn that.
  if (lineKindOf(port.spec) == LineKind::Tcp) return;
  // A line that cannot be opened has said why; that is the one warning.
  if (!usable(port, Use::Startup)) return;
  const std::optional<unsigned> speed = port.line->speed();
  const std::optional<SpeedSetting> setting = speed ? speedSettingFor(*speed) : std::nullopt;
  if (!setting) {
    show_("\r\n?Warning: Unrecognized baud rate");
    return;
  }
  PortConfig& com1 = configOf(port);
  com1.baudIndex = setting->baudIndex;
  com1.otherSpeed = setting->otherSpeed;
}

// ---- Modem lines --------------------------------------------------------------------

void PortLines::applyLineControls(PortLine& port) {
  if (!port.line || port.lost.load()) return;
  const PortConfig& config = configOf(port);
  // Lines without them (a connection, a pseudo-terminal) keep the settings
  // and nothing else happens, as with the speed of a connection.
  port.line->setModemLines(config.dtr != 0, config.rts != 0);
  port.line->setHardwareFlow(config.rtsCts != 0);
}

bool PortLines::dropModemLines(PortLine& port) {
  if (!port.line || port.lost.load()) return false;
  return port.line->setModemLines(false, false);
}

std::optional<ModemLines> PortLines::modemLines(const PortLine& port) const {
  if (!port.line || port.lost.load()) return std::nullopt;
  return port.line->modemLines();
}

}  // namespace varlin
