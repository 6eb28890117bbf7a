#pragma once
// The program: one object owning every record that exists once, built on the
// platform services it is given. Two of them can live in one process.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "parser/comnd.h"
#include "parser/macro_table.h"
#include "settings/system_context.h"
#include "parser/take_stack.h"
#include "platform/pc.h"
#include "platform/serial/port_config.h"
#include "platform/files/printer.h"
#include "platform/serial/serial_port.h"
#include "exit_status.h"
#include "program_options.h"
#include "protocol/file_receiver.h"
#include "protocol/file_sender.h"
#include "protocol/packet_data.h"
#include "protocol/packet_layer.h"
#include "protocol/packet_state.h"
#include "protocol/transfer_screen.h"
#include "protocol/transfer_flags.h"
#include "protocol/transfer_context.h"
#include "settings/global_flags.h"
#include "settings/link_params.h"
#include "settings/server_access.h"
#include "terminal/key_definitions.h"
#include "terminal/session_log.h"
#include "terminal/term_params.h"
#include "terminal/terminal_loop.h"

namespace varlin {

inline constexpr std::string_view kDefaultPrompt = "Varlin-MS>";

class Program {
 public:
  Program(Pc& pc, ProgramOptions options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Start-up, then the command loop until a command asks to end; returns the
  // exit status.
  int run();
  // False when the line the program was started on cannot be used.
  bool startup();
  int commandLoop();

  // Text to the console, "$" and all. A "?" message refuses the command
  // it comes from: that command failed.
  void print(std::string_view text);
  // The command being run did not do what it was asked.
  void noteFailure() { outcome.noteFailure(); }
  // Whether this is a session at the terminal, not a script's run: the
  // full screen is drawn.
  bool interactive() const { return pc.frontend.fullScreen(); }
  // Ctrl-C from the system (SIGINT, or Ctrl-C typed with debug mode on).
  void onCtrlC();
  // The serial driver's messages: on the transfer screen, its Last error.
  void showPortMessage(std::string_view text);
  // The exit sequence: port released, log closed, start-up drive current.
  void exitSequence();
  // Between commands: Ctrl-C or SIGINT abandons the files and macros running.
  void abandonSourcesOnInterrupt();

  PortConfig& currentPort() { return ports[flags.portIsCom1 ? 0 : 1]; }
  const PortConfig& currentPort() const { return ports[flags.portIsCom1 ? 0 : 1]; }

  Pc& pc;
  ProgramOptions options;
  SystemContext system;
  GlobalFlags flags;
  LinkParams link;
  ServerAccess access;
  std::array<PortConfig, 2> ports{};
  std::string promptText{kDefaultPrompt};
  TransferFlags transfer;
  PacketState packet;
  TakeStack takeStack;
  Comnd comnd;
  MacroTable macros;
  // The line to the host and the transfer machinery on it.
  SerialPort port;
  PacketData packetData{};
  Printer printer;
  TransferScreen screen;
  // What the transfer machines are handed. It names the engines below,
  // which are built on its parts, so it comes before them.
  TransferContext transferContext{{pc, port, flags, link, transfer, packet, packetData, screen},
                                  packets,
                                  sender,
                                  receiver,
                                  [this](std::string_view text) { print(text); }};
  PacketLayer packets;
  FileSender sender;
  FileReceiver receiver;
  // The terminal's key map and session log.
  KeyDefinitions keyDefinitions;
  SessionLog sessionLog;
  // CONNECT's parameter block and the terminal, screen model and all; both
  // last from one session to the next.
  TermParams termParams;
  TerminalLoop terminal{{pc, port, printer, sessionLog, keyDefinitions, [this] { onCtrlC(); }}};
  std::uint8_t exitRequested = 0;
  // Each command's outcome, and the run's for the exit status.
  ExitStatus outcome;
  // The program ends because of an EXIT (QUIT, BYE) typed on the full
  // screen.
  bool endedByTypedExit = false;

 private:
  std::unique_ptr<SerialLine> openLineCounted(const std::string& spec, std::string& error);
  void setStartupSpeed(unsigned bitsPerSecond);
  // Lines that would not open once the commands run count against them.
  bool countUnopenableLines_ = false;
  unsigned unopenedLines_ = 0;
};

}  // namespace varlin
