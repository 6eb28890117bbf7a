#pragma once
// The serial port driver: the only way the program talks to the host.
//
// Each COM port is wired to a line (see serial_line.h), opened when first
// needed and kept until the port object goes. A reader thread per line plays
// the receive interrupt: while the port is open it moves incoming bytes into
// the one ReceiveRing under the handler's rules (0x00 and 0x7F dropped,
// XON/XOFF from the host, our stop character near the top of the ring).
//
// While the port is closed nothing is delivered: what the line brings then
// is thrown away when the port next opens, as a UART with no handler
// installed loses it. While the ring is full the line is not read, so the
// bytes wait in the kernel instead of being lost. The handler works with the
// flow settings the current PortConfig had when the port was opened.
//
// Every public operation is for the main thread only, and messages go out
// through `show` from the main thread only. The main thread waits for input
// by polling wakeFd() together with the keyboard (Pc::waitFor); when it
// wakes it takes bytes with receiveByte until none is left, and stops if
// lineLost(). It never waits in here except for the bounded output waits.
//
// A caller that waits for input most of the time (the packet layer) can
// claim the open port instead: the reader thread then stands aside, the
// caller polls inputFd() (the line itself) and calls pullLine() when it is
// readable, which runs the same handler rules into the same ring on the
// main thread. A packet then costs one wake-up and one read instead of a
// hand-off between two threads per batch of bytes. While a claim holds,
// bytes the caller is not waiting for stay in the kernel, which holds the
// sender off as when the ring is full. Closing or opening the port again
// ends the claim.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/serial/port_config.h"
#include "platform/serial/receive_ring.h"
#include "platform/serial/serial_fd.h"
#include "platform/serial/serial_line.h"
#include "platform/wait_set.h"

namespace varlin {

// The byte to transmit for `byte` under `parity` (a PortConfig parity value;
// anything unknown acts as SPACE).
std::uint8_t applyParity(std::uint8_t byte, std::uint8_t parity);

class SerialPort {
 public:
  using MessageSink = std::function<void(std::string_view)>;
  using LineOpener =
      std::function<std::unique_ptr<SerialLine>(const std::string& spec, std::string& error)>;

  static constexpr std::size_t kHighWater = 1536;
  // Real-time forms of the PC's counted waits.
  static constexpr std::chrono::milliseconds kStopHold{500};
  static constexpr std::chrono::milliseconds kTransmitBound{450};

  // `configs` (COM1, COM2) belong to the caller and are read and written in
  // place. `lineSpecs` say what COM1 and COM2 are wired to.
  SerialPort(std::array<PortConfig, 2>& configs, std::array<std::string, 2> lineSpecs,
             MessageSink show, LineOpener opener = openLine);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Makes COM1's or COM2's record current. Lines are not touched; an open
  // port is closed first, so delivery never comes from a port that is not
  // the current one.
  void selectPort(bool com1);
  bool com1Selected() const { return current_ == 0; }
  PortConfig& current() { return configs_[current_]; }
  const PortConfig& current() const { return configs_[current_]; }
  const std::string& lineSpec(bool com1) const { return ports_[com1 ? 0 : 1].spec; }

  // Starts delivery into the ring, opening the line if need be (a lost line
  // is opened again). Idempotent: an open port is left as it is, ring and
  // all. False, after a "?" message, if the line cannot be opened.
  bool openPort();
  // Stops delivery and waits until what was written has left.
  void closePort();
  bool isOpen() const { return installed_; }

  // Sends one byte, or a run of bytes in as few writes as can be: parity
  // added, the host's XOFF honoured for at most kStopHold, failure if the
  // line takes nothing for kTransmitBound or is lost.
  bool sendByte(std::uint8_t byte);
  bool sendBytes(std::span<const std::uint8_t> bytes);
  // The oldest waiting byte, all 8 bits; nothing if none waits. Never waits.
  std::optional<std::uint8_t> receiveByte();
  // The same for a run: the oldest waiting bytes that lie together in the
  // ring, empty if none wait. The caller takes what it uses of them with
  // consume(); until then they stay first in line.
  std::span<const std::uint8_t> receivable();
  void consume(std::size_t count);
  void purgeInput();
  bool sendBreak();
  // SET BAUD: the caller has stored the new setting in current();
  // `previous` (and with kBaudOther its speed) is put back if that speed is
  // not implemented or the line refuses it.
  bool setSpeed(std::uint16_t previous, std::uint32_t previousOther = 0);
  // Start-up: COM1's baudIndex from the speed its line runs at.
  void detectSpeed();
  std::uint8_t applyParity(std::uint8_t byte) const { return varlin::applyParity(byte, current().parity); }

  // SET DTR, SET RTS, SET FLOW-CONTROL: the current port's line takes its
  // record's modem lines and RTS/CTS now, if it is there; a line opened
  // later takes them as it opens.
  void applyLineControls();
  // DTR and RTS down until applyLineControls; false if the line has none.
  bool dropModemLines();
  // The current port's modem lines as its device reports them; nothing if
  // the line is not there or has none.
  std::optional<ModemLines> modemLines() const;

  // Readable while bytes wait in the ring or the open line has been lost
  // and that has not yet been reported by receiveByte.
  int wakeFd() const { return wake_.get(); }
  WaitSource wakeSource() const { return {wake_.get(), wakeGeneration_}; }

  // Takes reading of the open port's line over from the reader thread, once
  // the reader has stood aside (it may be finishing a delivery). Nothing
  // happens when the port is not open, its line is lost, or it is claimed.
  void claimLine();
  bool lineClaimed() const { return claimed_; }
  // What to wait on for input: the line while claimed, else wakeFd().
  int inputFd() const;
  WaitSource inputSource() const;
  // While claimed: moves what the line holds now, as much as the ring has
  // room for, into the ring under the handler's rules; a line found gone is
  // marked lost. Otherwise nothing: the reader thread delivers.
  void pullLine();
  // While claimed: a wait on inputFd() need not end before `count`
  // characters are there (the rest of a packet of known length), where the
  // line can hold its wake-up so; then returns how long the caller should
  // let such a wait last before it asks for 1 again (the characters may
  // never all come). 1, or a line that cannot, wakes on every character.
  // Reading the line (pullLine), ending the claim and the driver's own
  // waits for input go back to 1.
  std::optional<std::chrono::steady_clock::duration> expectCharacters(std::size_t count);
  // While claimed: the line has a speed, so its characters come at a pace
  // (a connection's come as the network brings them).
  bool linePaced() const { return claimed_ && characterTime_.count() > 0; }
  // While claimed: a character's time at the speed the line says it has
  // (zero for a connection).
  std::chrono::steady_clock::duration characterTime() const { return characterTime_; }
  // While claimed: how long `count` characters may take to come before the
  // line counts as standing still (what a held wake-up waits at most).
  std::chrono::steady_clock::duration arrivalBound(std::size_t count) const;
  // The current port's line is gone; reported once, cleared by openPort.
  // Bytes that came before the loss may still wait in the ring.
  bool lineLost() const;

  // For a debug display.
  std::size_t waiting() const { return ring_.count(); }
  std::uint64_t overflowCount() const { return ring_.overflows(); }
  bool stopSent() const { return stopSent_.load(); }
  bool stopReceived() const { return stopReceived_.load(); }

  // Closes the port and lets go of every line (drained, commands ended).
  // For the shutdown path; the destructor does the same.
  void release();

 private:
  struct Port {
    std::string spec;
    std::unique_ptr<SerialLine> line;
    std::thread reader;
    UniqueFd control;             // wakes the reader to look at the state again
    std::uint64_t generation = 0;  // of line's descriptor, new for each line
    bool stopping = false;        // under mutex_
    std::atomic<bool> lost{false};
    std::string lossReason;       // under mutex_
    bool lossReported = false;
    std::optional<unsigned> pendingSpeed;  // SET BAUD while the line could not be opened
    bool usedByCommand = false;            // openPort has delivered from this line
    // The main program's output: a character's time at the line's speed
    // (zero for a line without one; learnt at the first write), and when
    // what the kernel has taken will have left.
    std::optional<std::chrono::steady_clock::duration> outputCharTime;
    std::chrono::steady_clock::time_point outputLeavesAt{};
  };
  enum class Use { InStream, Command, Startup };
  enum class WriteOutcome { Sent, Refused, Lost };

  std::string portName(int index) const { return index == 0 ? "COM1" : "COM2"; }
  Port* usableLine(int index, Use use);
  bool startLine(int index, Use use);
  void endLine(int index);
  void reportLoss(int index);
  void applyLineControls(int index);
  void markLost(int index, int error);
  bool discardStaleInput(int index);

  void readerLoop(int index);
  void deliver(int index, std::uint8_t* bytes, std::size_t size);
  void endClaim();
  void wakeOnEveryCharacter();
  void sendStop(int index);
  void resumeIfDrained();

  void holdForHost(Port& port);
  void holdForHostClaimed(Port& port);
  void noteOutput(Port& port, std::size_t count);
  WriteOutcome writeWithin(int index, const std::uint8_t* bytes, std::size_t size,
                           bool honourHold, std::size_t& written);
  void poke(int index);
  void signalWake();
  void settleWake();

  std::array<PortConfig, 2>& configs_;
  std::array<Port, 2> ports_;
  MessageSink show_;
  LineOpener opener_;
  int current_ = 0;
  bool installed_ = false;

  ReceiveRing ring_;
  UniqueFd wake_;
  std::uint64_t wakeGeneration_ = newWaitGeneration();
  // Holds the reader off the ring and the delivery state.
  mutable std::mutex mutex_;
  std::condition_variable resumed_;  // the host's XON came, or the line went
  std::condition_variable aside_;    // the reader stood aside, or the line went
  int delivering_ = -1;              // the port whose line fills the ring
  // The main thread reads the delivering line itself; written by the main
  // thread only, under mutex_. readerAside_: the reader has seen the claim.
  bool claimed_ = false;
  bool readerAside_ = false;
  // While claimed: when a read last found the line empty, and how long one
  // character takes on it (0 for a line without a speed; see purgeInput).
  std::optional<std::chrono::steady_clock::time_point> drainedAt_;
  std::chrono::steady_clock::duration characterTime_{};
  // The flow settings the handler works with, taken when the port opens.
  bool flowOn_ = false;
  bool sendsStop_ = false;  // our stop character near the top of the ring
  std::uint8_t xoffChar_ = 0x13;
  std::uint8_t xonChar_ = 0x11;
  std::uint8_t parity_ = kParityNone;

  // Orders our stop and resume characters so a resume never overtakes the
  // stop it answers.
  std::mutex flowMutex_;
  std::atomic<bool> stopSent_{false};
  std::atomic<bool> stopReceived_{false};
};

}  // namespace varlin
