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
// installed loses it (unless a script's dialogue holds the port open, see
// holdOpen). While the ring is full the line is not read, so the bytes wait
// in the kernel instead of being lost. The handler works with the flow
// settings the current PortConfig had when the port was last opened.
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
//
// The jobs live beside this file: PortLines (port_lines.h) keeps which line
// each port is wired to and opens, loses and lets go of lines; the
// ReceiveHandler (receive_handler.h) holds the receive rules, the ring and
// our stop and resume characters; ReaderDelivery (reader_delivery.h) and
// ClaimedDelivery (claimed_delivery.h) are the two ways bytes reach the
// ring, each with its own wake-up and its own hold for the host's XON;
// PacedOutput (paced_output.h) writes to the line. What the reader threads
// and the main thread share, the lock and the signals between them, is the
// ReceiveHandoff (receive_handoff.h). SerialPort wires the parts together,
// opens and closes the port, and knows which delivery is in force.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/serial/claimed_delivery.h"
#include "platform/serial/line_return.h"
#include "platform/serial/output_hold.h"
#include "platform/serial/paced_output.h"
#include "platform/serial/parity.h"
#include "platform/serial/port_config.h"
#include "platform/serial/port_line.h"
#include "platform/serial/port_lines.h"
#include "platform/serial/reader_delivery.h"
#include "platform/serial/receive_handler.h"
#include "platform/serial/receive_handoff.h"
#include "platform/serial/serial_line.h"
#include "platform/wait_set.h"

namespace varlin {

class SerialPort {
 public:
  using MessageSink = PortLines::MessageSink;
  using LineOpener = PortLines::LineOpener;

  static constexpr std::size_t kHighWater = ReceiveHandler::kHighWater;
  // Real-time forms of the PC's counted waits.
  static constexpr std::chrono::milliseconds kStopHold = OutputHold::kStopHold;
  static constexpr std::chrono::milliseconds kTransmitBound = PacedOutput::kTransmitBound;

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
  const std::string& lineSpec(bool com1) const { return lines_.port(com1 ? 0 : 1).spec; }

  // Starts delivery into the ring, opening the line if need be (a lost line
  // is opened again). Idempotent: an open port is left as it is, ring and
  // all. False, after a "?" message, if the line cannot be opened.
  bool openPort();
  // Stops delivery and waits until what was written has left.
  void closePort();
  bool isOpen() const { return handoff_.delivering != nullptr; }
  // The last openPort that opened the port threw away bytes that had come
  // before it (a packet the other side sent first, say).
  bool discardedAtOpen() const { return discardedAtOpen_; }
  // A script's dialogue keeps the open port open from its first INPUT or
  // OUTPUT on: what the host says between commands waits in the ring (or in
  // the kernel while the ring is full) for the next command that reads,
  // instead of being thrown away when the port opens again. closePort then
  // ends a claim and lets output drain, but delivery goes on; a lost line,
  // selecting the other port or release() end the hold and close the port.
  void holdOpen() { heldOpen_ = isOpen(); }
  bool heldOpen() const { return heldOpen_; }

  // Sends one byte, or a run of bytes in as few writes as can be: parity
  // added, the host's XOFF honoured for at most kStopHold, failure if the
  // line takes nothing for kTransmitBound or is lost.
  bool sendByte(std::uint8_t byte);
  bool sendBytes(std::span<const std::uint8_t> bytes);
  // The terminal's output: parity added, into a bounded queue sent as the
  // line takes it, so that nothing here ever waits for the line. What does
  // not fit is dropped. Returns how many bytes were taken.
  std::size_t queueBytes(std::span<const std::uint8_t> bytes);
  // Sends what the line takes of the queue now, never waiting; the host's
  // XOFF holds the queue for at most kStopHold, as it holds a write.
  void sendQueued();
  // What is queued goes out within the bounds a write has (the terminal
  // session ends); what the line will not take then is dropped.
  void finishQueued();
  // Set while a terminal session runs: our stop and resume characters
  // then never wait for the line either.
  void setTerminalOutput(bool on) { output_.setFlowWithoutWaiting(on); }
  std::size_t queuedCount() const { return outgoing_.size(); }
  std::uint64_t queueDropCount() const { return outgoing_.droppedCount(); }
  // What to wait on for the queue: the line's room while something is
  // queued and not held by the host (fd -1 otherwise), and when the host's
  // hold on it ends if it is held.
  WaitSource queueSource() const;
  std::optional<std::chrono::steady_clock::time_point> queueHoldEnds() const;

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
  int wakeFd() const { return handoff_.wakeFd(); }
  WaitSource wakeSource() const { return handoff_.wakeSource(); }

  // Takes reading of the open port's line over from the reader thread, once
  // the reader has stood aside (it may be finishing a delivery). Nothing
  // happens when the port is not open, its line is lost, or it is claimed.
  void claimLine();
  bool lineClaimed() const { return handoff_.claimed; }
  // What to wait on for input: the line while claimed, else wakeFd().
  int inputFd() const;
  WaitSource inputSource() const;
  // While claimed: moves what the line holds now, as much as the ring has
  // room for, into the ring under the handler's rules; a line found gone is
  // marked lost. Otherwise nothing: the reader thread delivers.
  void pullLine();
  // While claimed: the last read may have left characters in the kernel,
  // so reading again finds them without a wait.
  bool lineMayHoldMore() const { return handoff_.claimed && claimedDelivery_.mayHoldMore(); }
  // While claimed: a wait on inputFd() need not end before `count`
  // characters are there (the rest of a packet of known length), where the
  // line can hold its wake-up so (255 at most: a longer rest is not held);
  // then returns how long the caller should
  // let such a wait last before it asks for 1 again (the characters may
  // never all come). 1, or a line that cannot, wakes on every character.
  // Reading the line (pullLine), ending the claim and the driver's own
  // waits for input go back to 1.
  std::optional<std::chrono::steady_clock::duration> expectCharacters(std::size_t count);
  // While claimed: the line has a speed, so its characters come at a pace
  // (a connection's come as the network brings them).
  bool linePaced() const { return handoff_.claimed && claimedDelivery_.characterTime().count() > 0; }
  // While claimed: a character's time at the speed the line says it has
  // (zero for a connection).
  std::chrono::steady_clock::duration characterTime() const { return claimedDelivery_.characterTime(); }
  // While claimed: how long `count` characters may take to come before the
  // line counts as standing still (what a held wake-up waits at most).
  std::chrono::steady_clock::duration arrivalBound(std::size_t count) const;
  // The current port's line is gone; reported once, cleared by openPort.
  // Bytes that came before the loss may still wait in the ring.
  bool lineLost() const;

  // The current port's line is lost and can be had again (see
  // SerialLine::comesBack): a session then outlives it.
  bool lineMayReturn() const;
  // Starts waiting for the current port's lost line, whose loss the caller
  // tells in its own words; the waiting goes on until the line is back,
  // the port closes or the other port is selected.
  LineReturn& awaitReturn();
  // Tries the awaited line where it may be now; true when it is open again,
  // set up from its record and delivering, the waiting over.
  bool reopenLine();

  // For a debug display, and a claimed line's reads not yet taken.
  std::size_t waiting() const {
    return handler_.ring().count() + (handoff_.claimed ? claimedDelivery_.waiting() : 0);
  }
  std::uint64_t overflowCount() const { return handler_.ring().overflows(); }
  bool stopSent() const { return handler_.stopSent(); }
  // The reader thread's step between storing a run and deciding on the
  // stop character (ReceiveHandler::setAfterStore). Set while closed.
  void setReaderAfterStore(std::function<void()> step) { handler_.setAfterStore(std::move(step)); }
  bool stopReceived() const { return handoff_.stopReceived.load(); }

  // Closes the port and lets go of every line (drained, commands ended).
  // For the shutdown path; the destructor does the same.
  void release();

 private:
  PortLine& currentLine() { return lines_.port(current_); }
  // The hold a write of the main program's output goes through now.
  OutputHold& outputHold();
  void endClaim();
  // Delivery into the ring from `port`'s line, under the current record.
  void deliverFrom(PortLine& port);
  // The waiting ends; the line, if it was let go of, is opened by the next
  // command that needs it.
  void stopAwaiting();

  std::array<PortConfig, 2>& configs_;
  int current_ = 0;
  bool heldOpen_ = false;
  bool discardedAtOpen_ = false;
  // The parts, each built on those before it.
  ReceiveHandoff handoff_;
  PacedOutput output_{handoff_};
  ReceiveHandler handler_{handoff_, output_};
  ReaderDelivery readerDelivery_{handoff_, handler_};
  ClaimedDelivery claimedDelivery_{handoff_, handler_};
  PortLines lines_;
  OutgoingQueue outgoing_;
  // Since when the host's XOFF has held the queue.
  std::optional<std::chrono::steady_clock::time_point> queueHeldSince_;
  // The lost line being waited for, and when a line last came back.
  std::unique_ptr<LineReturn> awaited_;
  std::optional<std::chrono::steady_clock::time_point> returnedAt_;
};

}  // namespace varlin
