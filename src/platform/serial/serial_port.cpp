#include "platform/serial/serial_port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/serial/serial_speed_table.h"

namespace varlin {
namespace {

using Clock = std::chrono::steady_clock;

// One read from the line, one write to it.
constexpr std::size_t kChunk = 4096;

void raise(int eventFd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(eventFd, &one, sizeof one);
}

void lower(int eventFd) {
  std::uint64_t value;
  [[maybe_unused]] const ssize_t ignored = ::read(eventFd, &value, sizeof value);
}

bool isTransient(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// A character's time (start bit, 8 bits, stop bit) at `bitsPerSecond`, in
// nanoseconds so that it stays true up to 12 Mbit/s; zero for no speed.
Clock::duration characterTimeAt(std::optional<unsigned> bitsPerSecond) {
  if (!bitsPerSecond || *bitsPerSecond == 0) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(10'000'000'000LL / *bitsPerSecond));
}

int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::uint8_t applyParity(std::uint8_t byte, std::uint8_t parity) {
  const auto low = static_cast<std::uint8_t>(byte & 0x7F);
  const bool oddOnes = std::popcount(low) % 2 != 0;
  switch (parity) {
    case kParityNone:
      return byte;
    case kParityEven:
      return oddOnes ? low | 0x80 : low;
    case kParityOdd:
      return oddOnes ? low : low | 0x80;
    case kParityMark:
      return low | 0x80;
    default:
      return low;
  }
}

SerialPort::SerialPort(std::array<PortConfig, 2>& configs, std::array<std::string, 2> lineSpecs,
                       MessageSink show, LineOpener opener)
    : configs_(configs), show_(std::move(show)), opener_(std::move(opener)) {
  ports_[0].spec = std::move(lineSpecs[0]);
  ports_[1].spec = std::move(lineSpecs[1]);
  wake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

SerialPort::~SerialPort() { release(); }

void SerialPort::release() {
  closePort();
  for (int index = 0; index < 2; ++index)
    if (ports_[index].line) endLine(index);
}

void SerialPort::selectPort(bool com1) {
  const int index = com1 ? 0 : 1;
  if (installed_ && index != current_) closePort();
  current_ = index;
}

bool SerialPort::lineLost() const {
  const Port& port = ports_[current_];
  return port.line && port.lost.load();
}

// ---- Lines ----------------------------------------------------------------

SerialPort::Port* SerialPort::usableLine(int index, Use use) {
  Port& port = ports_[index];
  if (port.line && port.lost.load()) {
    reportLoss(index);
    // Within a command the line stays lost; the next command opens it anew.
    if (use == Use::InStream) return nullptr;
    endLine(index);
  }
  if (!port.line && !startLine(index, use)) return nullptr;
  return &port;
}

bool SerialPort::startLine(int index, Use use) {
  Port& port = ports_[index];
  std::string error;
  UniqueFd control(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  std::unique_ptr<SerialLine> line;
  if (!control)
    error = std::strerror(errno);
  else
    line = opener_(port.spec, error);
  if (!line) {
    // At start-up it is a warning: the program starts all the same.
    show_(std::string(use == Use::Startup ? "\r\n?Warning: Unable" : "\r\n?Unable") + " to open " +
          portName(index) + " line " + port.spec + " (" + error + ")");
    return false;
  }
  port.line = std::move(line);
  port.generation = newWaitGeneration();
  port.control = std::move(control);
  port.stopping = false;
  port.lost = false;
  port.lossReported = false;
  port.lossReason.clear();
  port.usedByCommand = false;
  port.outputCharTime.reset();
  port.outputLeavesAt = {};
  // At once, so that lines the settings keep down are up no longer than
  // the open itself holds them (the kernel raises both as it opens a tty).
  applyLineControls(index);
  port.reader = std::thread([this, index] { readerLoop(index); });
  if (port.pendingSpeed) {
    const unsigned speed = *std::exchange(port.pendingSpeed, std::nullopt);
    if (!port.line->setSpeed(speed, error))
      show_("\r\n?Unable to set the speed of " + portName(index) + " line " + port.spec + " (" + error + ")");
  }
  return true;
}

void SerialPort::endLine(int index) {
  Port& port = ports_[index];
  if (delivering_ == index) {
    std::lock_guard lock(mutex_);
    delivering_ = -1;
    claimed_ = false;
    readerAside_ = false;
    installed_ = false;
  }
  {
    std::lock_guard lock(mutex_);
    port.stopping = true;
  }
  raise(port.control.get());
  if (port.reader.joinable()) port.reader.join();
  if (!port.lost.load()) port.line->drain();
  port.line.reset();
  port.control.reset();
  port.lost = false;
  port.lossReported = false;
}

void SerialPort::reportLoss(int index) {
  Port& port = ports_[index];
  if (port.lossReported) return;
  port.lossReported = true;
  std::string reason;
  {
    std::lock_guard lock(mutex_);
    reason = port.lossReason;
  }
  show_("\r\n?Lost the line to " + portName(index) + " (" + reason + ")");
  settleWake();
}

void SerialPort::markLost(int index, int error) {
  Port& port = ports_[index];
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (port.lost.load()) return;
    port.lossReason = port.line->describeLoss(error);
    port.lost = true;
    wake = delivering_ == index;
  }
  resumed_.notify_all();
  aside_.notify_all();
  if (wake) signalWake();
}

// Bytes that came while the port was closed had no handler to take them:
// they are thrown away, as the UART's were. A line that hung up meanwhile is
// marked lost (false).
bool SerialPort::discardStaleInput(int index) {
  Port& port = ports_[index];
  const int fd = port.line->fd();
  pollfd probe{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))) {
    markLost(index, (probe.revents & POLLHUP) || (probe.revents & POLLERR) ? EIO : 0);
    return false;
  }
  int queued = 0;
  if (ioctl(fd, FIONREAD, &queued) != 0 || queued <= 0) return true;
  std::uint8_t discard[kChunk];
  // Only what is queued now: a host that never stops talking does not keep
  // us here.
  auto left = static_cast<std::size_t>(queued);
  while (left > 0) {
    const ssize_t got = ::read(fd, discard, std::min(left, sizeof discard));
    if (got < 0 && isTransient(errno)) break;
    if (got <= 0) {
      markLost(index, got == 0 ? 0 : errno);
      return false;
    }
    left -= static_cast<std::size_t>(got);
  }
  return true;
}

// ---- Opening and closing ----------------------------------------------------

bool SerialPort::openPort() {
  if (installed_) {
    if (!ports_[current_].lost.load()) {
      endClaim();
      return true;
    }
    reportLoss(current_);
    return false;
  }
  // A line found dead here is reported and opened once more. A line opened
  // just now has nothing stale: what it says is for us (a host's banner).
  // So is what an exec: line's command said before any command used the
  // line: it was started by the program (at start-up), and its first words,
  // a shell's prompt, say, answer that.
  bool fresh = false;
  for (int attempt = 0; attempt < 2 && !fresh; ++attempt) {
    Port& port = ports_[current_];
    const bool wasOpen = port.line && !port.lost.load();
    const bool unheard = wasOpen && !port.usedByCommand && lineKindOf(port.spec) == LineKind::Exec;
    if (!usableLine(current_, Use::Command)) return false;
    fresh = !wasOpen || unheard || discardStaleInput(current_);
  }
  ports_[current_].usedByCommand = true;
  if (!fresh) {
    reportLoss(current_);
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    const PortConfig& config = current();
    flowOn_ = config.flowControl == 1;
    // A pseudo-terminal holds its command's output back by itself while we
    // do not read; a stop character would only reach the command as a key.
    sendsStop_ = flowOn_ && lineKindOf(ports_[current_].spec) != LineKind::Exec;
    xoffChar_ = config.xoffChar;
    xonChar_ = config.xonChar;
    parity_ = config.parity;
    ring_.clear();
    delivering_ = current_;
  }
  installed_ = true;
  poke(current_);
  settleWake();
  return true;
}

void SerialPort::closePort() {
  if (!installed_) return;
  const int index = delivering_;
  if (claimed_) wakeOnEveryCharacter();
  {
    std::lock_guard lock(mutex_);
    delivering_ = -1;
    claimed_ = false;
    readerAside_ = false;
  }
  installed_ = false;
  poke(index);
  Port& port = ports_[index];
  // Output is never thrown away: what was written leaves before we go on.
  if (port.line && !port.lost.load()) port.line->drain();
}

// ---- The receive side ---------------------------------------------------------

void SerialPort::readerLoop(int index) {
  Port& port = ports_[index];
  const int lineFd = port.line->fd();
  const int controlFd = port.control.get();
  std::array<std::uint8_t, kChunk> buffer;
  for (;;) {
    std::size_t room = 0;
    bool stoodAside = false;
    {
      std::lock_guard lock(mutex_);
      if (port.stopping) return;
      if (delivering_ == index && claimed_) {
        stoodAside = !readerAside_;
        readerAside_ = true;
      } else if (delivering_ == index) {
        room = ring_.room();
      }
    }
    if (stoodAside) aside_.notify_all();
    // While the port is closed the line is not read (openPort throws away
    // what piled up); while the ring is full, bytes wait in the kernel
    // rather than being lost, and our stop character has asked the host to
    // pause; while the main thread has claimed the line, it reads. Never
    // more is read than the ring can take.
    pollfd fds[2] = {{controlFd, POLLIN, 0}, {lineFd, POLLIN, 0}};
    const int ready = poll(fds, room > 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      markLost(index, errno);
      return;
    }
    if (fds[0].revents & POLLIN) {
      lower(controlFd);
      continue;
    }
    if (room == 0 || fds[1].revents == 0) continue;
    const ssize_t got = ::read(lineFd, buffer.data(), std::min(room, buffer.size()));
    if (got < 0 && isTransient(errno)) continue;
    if (got <= 0) {
      markLost(index, got == 0 ? 0 : errno);
      return;
    }
    deliver(index, buffer.data(), static_cast<std::size_t>(got));
  }
}

// The receive interrupt's rules, for a run of bytes read together. The
// bytes that pass are packed in place and stored in one step, so the count
// the consumer shares with us changes once per run rather than once per
// byte. The wake-up is for a consumer waiting on wakeFd, which a claimed
// line has not.
void SerialPort::deliver(int index, std::uint8_t* bytes, std::size_t size) {
  std::uint8_t* kept = bytes;
  std::size_t keptCount = 0;
  bool resumeCame = false;
  ReceiveRing::Stored stored{};
  bool storedAny = false;
  bool flowOn = false;
  bool sendsStop = false;
  bool claimed = false;
  {
    std::lock_guard lock(mutex_);
    if (delivering_ != index) return;  // closed while the bytes were read
    flowOn = flowOn_;
    sendsStop = sendsStop_;
    claimed = claimed_;
    // Most reads hold nothing to drop or act on: they are stored as read.
    // (A count, not an early exit, so the look takes a few instructions a
    // character.)
    const std::uint8_t xoff = xoffChar_;
    const std::uint8_t xon = xonChar_;
    std::size_t special = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t byte = bytes[i];
      special += (byte == 0x00) | (byte == 0x7F) | (flowOn & ((byte == xoff) | (byte == xon)));
    }
    for (std::size_t i = 0; i < size && special > 0; ++i) {
      const std::uint8_t byte = bytes[i];
      if (byte == 0x00 || byte == 0x7F) continue;
      if (flowOn) {
        // All 8 bits compare: under MARK parity 0x93 is data, not XOFF.
        if (byte == xoffChar_) {
          stopReceived_ = true;
          continue;
        }
        if (byte == xonChar_) {
          stopReceived_ = false;
          resumeCame = true;
          continue;
        }
      }
      kept[keptCount++] = byte;
    }
    if (special == 0) keptCount = size;
    if (keptCount > 0) {
      stored = ring_.putAll(kept, keptCount);
      storedAny = true;
    }
  }
  if (resumeCame) resumed_.notify_all();
  if (storedAny && stored.before == 0 && !claimed) signalWake();
  if (storedAny && sendsStop && stored.after > kHighWater && !stopSent_.load()) sendStop(index);
}

// Our stop character goes out whatever the host's own XOFF says: waiting on
// it here would only hold up the reader that has to see the host's XON.
void SerialPort::sendStop(int index) {
  std::lock_guard flow(flowMutex_);
  if (stopSent_.load()) return;
  std::uint8_t stop;
  {
    std::lock_guard lock(mutex_);
    stop = varlin::applyParity(xoffChar_, parity_);
  }
  stopSent_ = true;  // whether or not it goes
  std::size_t written = 0;
  writeWithin(index, &stop, 1, false, written);
}

void SerialPort::resumeIfDrained() {
  if (!stopSent_.load()) return;
  const PortConfig& config = current();
  if (config.flowControl != 1 || ring_.count() >= kHighWater) return;
  std::lock_guard flow(flowMutex_);
  if (!stopSent_.load() || ring_.count() >= kHighWater) return;
  Port& port = ports_[current_];
  if (port.line && !port.lost.load()) {
    const std::uint8_t resume = applyParity(config.xonChar);
    std::size_t written = 0;
    writeWithin(current_, &resume, 1, false, written);
  }
  stopSent_ = false;  // also when the send failed
}

std::optional<std::uint8_t> SerialPort::receiveByte() {
  const std::span<const std::uint8_t> waiting = receivable();
  if (waiting.empty()) return std::nullopt;
  const std::uint8_t byte = waiting.front();
  consume(1);
  return byte;
}

std::span<const std::uint8_t> SerialPort::receivable() {
  resumeIfDrained();
  const std::span<const std::uint8_t> waiting = ring_.peek();
  if (waiting.empty()) {
    if (ports_[current_].line && ports_[current_].lost.load()) reportLoss(current_);
    if (!claimed_) settleWake();
  }
  return waiting;
}

void SerialPort::consume(std::size_t count) {
  if (count == 0) return;
  const std::size_t left = ring_.drop(count);
  if (claimed_) return;
  // A reader that found the ring full waits to be told there is room.
  if (left + count == ReceiveRing::kSize && delivering_ >= 0) poke(delivering_);
  if (left == 0) settleWake();
}

// What has come so far is dropped. On a claimed line that includes what
// the kernel holds now, which the reader thread would already have moved
// into the ring; reading it also lets a host's XOFF be seen before we send.
// A read that found the line empty less than a character's time ago stands
// for that read: no character can have come whole since, so the kernel read
// would find nothing (a packet answered at once costs one read, not two).
// A connection, which has no speed, is always read.
void SerialPort::purgeInput() {
  {
    std::lock_guard lock(mutex_);
    ring_.clear();
  }
  if (claimed_) {
    if (!drainedAt_ || Clock::now() - *drainedAt_ >= characterTime_) pullLine();
    std::lock_guard lock(mutex_);
    ring_.clear();
    return;
  }
  if (delivering_ >= 0) poke(delivering_);
  settleWake();
}

// ---- A claimed line -------------------------------------------------------------

void SerialPort::claimLine() {
  if (!installed_ || claimed_) return;
  Port& port = ports_[delivering_];
  if (port.lost.load()) return;
  // A line without a speed (a connection) has no character's time: data
  // can come at any moment, and a purge always reads it.
  characterTime_ = characterTimeAt(port.line->speed());
  drainedAt_.reset();
  std::unique_lock lock(mutex_);
  claimed_ = true;
  readerAside_ = false;
  lock.unlock();
  poke(delivering_);
  // Bounded: the reader is in poll, or finishing one delivery (at most one
  // stop character's kTransmitBound).
  lock.lock();
  aside_.wait(lock, [&] { return readerAside_ || port.lost.load(); });
}

// The reader thread delivers again; wakeFd tells the truth again.
void SerialPort::endClaim() {
  if (!claimed_) return;
  wakeOnEveryCharacter();
  {
    std::lock_guard lock(mutex_);
    claimed_ = false;
    readerAside_ = false;
  }
  poke(delivering_);
  settleWake();
}

std::optional<std::chrono::steady_clock::duration> SerialPort::expectCharacters(std::size_t count) {
  if (!claimed_) return std::nullopt;
  SerialLine& line = *ports_[delivering_].line;
  const auto held = static_cast<unsigned char>(std::clamp<std::size_t>(count, 1, UCHAR_MAX));
  if (!line.setReadMinimum(held) || held == 1) {
    line.setReadMinimum(1);
    return std::nullopt;
  }
  return arrivalBound(held);
}

// Twice the characters' time on the line, and time for the far end to be
// slow to write them.
std::chrono::steady_clock::duration SerialPort::arrivalBound(std::size_t count) const {
  return 2 * static_cast<long>(count) * characterTime_ + std::chrono::milliseconds(20);
}

// Whoever polls the claimed line next wakes on any character again: the
// reader thread, or our own waits for the host's XON.
void SerialPort::wakeOnEveryCharacter() {
  if (claimed_ && ports_[delivering_].line) ports_[delivering_].line->setReadMinimum(1);
}

int SerialPort::inputFd() const { return inputSource().fd; }

WaitSource SerialPort::inputSource() const {
  if (claimed_ && ports_[delivering_].line)
    return {ports_[delivering_].line->fd(), ports_[delivering_].generation};
  return wakeSource();
}

void SerialPort::pullLine() {
  if (!claimed_) return;
  const int index = delivering_;
  Port& port = ports_[index];
  const std::size_t room = ring_.room();
  if (port.lost.load() || room == 0) return;
  // A tty read under a held wake-up stops at 64 characters; the wait it
  // was held for is over anyway.
  wakeOnEveryCharacter();
  std::array<std::uint8_t, kChunk> buffer;
  const std::size_t wanted = std::min(room, buffer.size());
  for (;;) {
    const ssize_t got = ::read(port.line->fd(), buffer.data(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && isTransient(errno)) {
      drainedAt_ = Clock::now();
      return;
    }
    if (got <= 0) {
      markLost(index, got == 0 ? 0 : errno);
      return;
    }
    // A read that got less than it asked for took all the line held.
    if (static_cast<std::size_t>(got) < wanted)
      drainedAt_ = Clock::now();
    else
      drainedAt_.reset();
    deliver(index, buffer.data(), static_cast<std::size_t>(got));
    return;
  }
}

// ---- The send side ------------------------------------------------------------

bool SerialPort::sendByte(std::uint8_t byte) { return sendBytes({&byte, 1}); }

bool SerialPort::sendBytes(std::span<const std::uint8_t> bytes) {
  if (!usableLine(current_, Use::InStream)) return false;
  const std::uint8_t parity = current().parity;
  std::array<std::uint8_t, kChunk> framed;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t size = std::min(bytes.size() - done, framed.size());
    const std::uint8_t* run = bytes.data() + done;
    if (parity != kParityNone) {
      std::transform(run, run + size, framed.begin(),
                     [parity](std::uint8_t b) { return varlin::applyParity(b, parity); });
      run = framed.data();
    }
    std::size_t written = 0;
    switch (writeWithin(current_, run, size, true, written)) {
      case WriteOutcome::Sent:
        break;
      case WriteOutcome::Refused:
        return false;
      case WriteOutcome::Lost:
        reportLoss(current_);
        return false;
    }
    done += size;
  }
  return true;
}

bool SerialPort::sendBreak() {
  Port* port = usableLine(current_, Use::InStream);
  if (!port) return false;
  port->line->sendBreak();
  return true;
}

// The host's XOFF holds our output until its XON, but never longer than
// kStopHold; then we go on as though the XON had come.
void SerialPort::holdForHost(Port& port) {
  if (current().flowControl != 1 || !stopReceived_.load()) return;
  if (claimed_) {
    holdForHostClaimed(port);
    return;
  }
  std::unique_lock lock(mutex_);
  resumed_.wait_for(lock, kStopHold, [&] { return !stopReceived_.load() || port.lost.load(); });
  stopReceived_ = false;
}

// The same wait when no reader thread will see the XON: we read the line
// ourselves (what else comes waits in the ring) until it comes or the hold
// is over.
void SerialPort::holdForHostClaimed(Port& port) {
  wakeOnEveryCharacter();
  const auto deadline = Clock::now() + kStopHold;
  while (stopReceived_.load() && !port.lost.load()) {
    const int ms = msUntil(deadline);
    if (ms == 0) break;
    pollfd input{port.line->fd(), POLLIN, 0};
    // With the ring full nothing can be read: the hold runs out.
    if (poll(&input, ring_.room() > 0 ? 1 : 0, ms) > 0) pullLine();
  }
  stopReceived_ = false;
}

// The kernel holds what it has taken and sends it at the line's speed; a
// long packet or a window of them fills its buffer, and the line then takes
// nothing more until most of that has left. That is a busy line, not one
// that takes nothing: the bound counts from when it will have left.
void SerialPort::noteOutput(Port& port, std::size_t count) {
  if (!port.outputCharTime) port.outputCharTime = characterTimeAt(port.line->speed());
  if (port.outputCharTime->count() == 0) return;
  port.outputLeavesAt =
      std::max(Clock::now(), port.outputLeavesAt) + static_cast<long>(count) * *port.outputCharTime;
}

// Writes all of `bytes`. Refused when the line takes nothing for
// kTransmitBound after what it took before has left; each byte that goes
// starts the bound again.
SerialPort::WriteOutcome SerialPort::writeWithin(int index, const std::uint8_t* bytes, std::size_t size,
                                                 bool honourHold, std::size_t& written) {
  Port& port = ports_[index];
  written = 0;
  // The clock is read only once the line has refused; progress starts the
  // bound again.
  std::optional<Clock::time_point> deadline;
  while (written < size) {
    if (honourHold) holdForHost(port);
    if (port.lost.load()) return WriteOutcome::Lost;
    const ssize_t put = port.line->writeSome(bytes + written, size - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
      // Only the main program's output: the reader thread's stop
      // characters are single and may come at any moment.
      if (honourHold) noteOutput(port, static_cast<std::size_t>(put));
      deadline.reset();
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && !isTransient(errno)) {
      markLost(index, errno);
      return WriteOutcome::Lost;
    }
    if (!deadline) {
      const Clock::time_point now = Clock::now();
      deadline = (honourHold ? std::max(now, port.outputLeavesAt) : now) + kTransmitBound;
    }
    // On a claimed line a host's XOFF is ours to read while we wait.
    const bool watchInput = honourHold && claimed_ && ring_.room() > 0;
    if (watchInput) wakeOnEveryCharacter();
    pollfd output{port.line->fd(), static_cast<short>(POLLOUT | (watchInput ? POLLIN : 0)), 0};
    const int ms = msUntil(*deadline);
    if (ms == 0) return WriteOutcome::Refused;
    const int ready = poll(&output, 1, ms);
    if (ready == 0) return WriteOutcome::Refused;
    if (ready > 0 && (output.revents & POLLIN)) pullLine();
    if (ready < 0 && errno != EINTR) {
      markLost(index, errno);
      return WriteOutcome::Lost;
    }
    if (ready > 0 && !(output.revents & POLLOUT) && (output.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      markLost(index, EIO);
      return WriteOutcome::Lost;
    }
  }
  return WriteOutcome::Sent;
}

// ---- Speed ----------------------------------------------------------------------

bool SerialPort::setSpeed(std::uint16_t previous, std::uint32_t previousOther) {
  PortConfig& config = current();
  const std::optional<unsigned> speed = bitsPerSecondOf(config);
  auto refuse = [&] {
    config.baudIndex = previous;
    config.otherSpeed = previousOther;
    show_("\r\nUnimplemented baud rate");
    return false;
  };
  if (!speed) return refuse();
  Port& port = ports_[current_];
  // A connection has no speed to set: the setting is kept and that is all.
  if (lineKindOf(port.spec) == LineKind::Tcp) return true;
  if (!usableLine(current_, Use::Command)) {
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

void SerialPort::detectSpeed() {
  // A connection has no speed: it stays unknown, which is no cause for a
  // warning, and nothing is connected just to learn that.
  if (lineKindOf(ports_[0].spec) == LineKind::Tcp) return;
  // A line that cannot be opened has said why; that is the one warning.
  Port* port = usableLine(0, Use::Startup);
  if (!port) return;
  const std::optional<unsigned> speed = port->line->speed();
  const std::optional<SpeedSetting> setting = speed ? speedSettingFor(*speed) : std::nullopt;
  if (!setting) {
    show_("\r\n?Warning: Unrecognized baud rate");
    return;
  }
  configs_[0].baudIndex = setting->baudIndex;
  configs_[0].otherSpeed = setting->otherSpeed;
}

// ---- Modem lines --------------------------------------------------------------------

void SerialPort::applyLineControls(int index) {
  Port& port = ports_[index];
  if (!port.line || port.lost.load()) return;
  const PortConfig& config = configs_[index];
  // Lines without them (a connection, a pseudo-terminal) keep the settings
  // and nothing else happens, as with the speed of a connection.
  port.line->setModemLines(config.dtr != 0, config.rts != 0);
  port.line->setHardwareFlow(config.rtsCts != 0);
}

void SerialPort::applyLineControls() { applyLineControls(current_); }

bool SerialPort::dropModemLines() {
  Port& port = ports_[current_];
  if (!port.line || port.lost.load()) return false;
  return port.line->setModemLines(false, false);
}

std::optional<ModemLines> SerialPort::modemLines() const {
  const Port& port = ports_[current_];
  if (!port.line || port.lost.load()) return std::nullopt;
  return port.line->modemLines();
}

// ---- Wake-ups ---------------------------------------------------------------------

void SerialPort::poke(int index) {
  if (index >= 0 && ports_[index].control) raise(ports_[index].control.get());
}

void SerialPort::signalWake() { raise(wake_.get()); }

// Lowers the wake-up, then raises it again if bytes wait or a loss is still
// to be reported: a byte stored between the two steps is never missed.
void SerialPort::settleWake() {
  lower(wake_.get());
  const bool lossPending = delivering_ >= 0 && ports_[delivering_].lost.load() &&
                           !ports_[delivering_].lossReported;
  if (ring_.count() > 0 || lossPending) signalWake();
}

}  // namespace varlin
