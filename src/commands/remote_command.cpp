#include "commands/remote_command.h"

#include <algorithm>
#include <array>

#include "platform/screen/screen_ops.h"
#include "program.h"
#include "protocol/check_type_guard.h"
#include "protocol/generic_command.h"
#include "protocol/password_entry.h"
#include "commands/receive_command.h"
#include "protocol/send_init.h"
#include "protocol/wire.h"

namespace varlin {

namespace {

constexpr std::string_view kUnableToExecute = "\r\n?Unable to tell host to execute command";

constexpr std::uint16_t entry(std::uint8_t type, std::uint8_t letter) {
  return static_cast<std::uint16_t>(type << 8 | letter);
}

// The data field of a CWD with a directory: the password is asked for and
// goes as a second argument when one is typed. False on Ctrl-C.
bool addPassword(Program& program, GenericCommand& command) {
  program.print("\n\r");
  program.print(kPasswordPrompt);
  std::array<std::uint8_t, GenericCommand::kBufferSize> typed{};
  const auto count = readPassword(program.pc, std::span(typed).first(command.roomForArgument()));
  if (!count) {
    program.transfer.interruptRequest = 'C';
    return false;
  }
  if (*count > 0) {
    // The cursor is at the start of the prompt's line: nothing of it stays.
    clearToEol(program.pc.video);
    command.addArgument({reinterpret_cast<const char*>(typed.data()), *count});
  }
  typed.fill(0);
  return true;
}

}  // namespace

const KeywordTable& remoteCommandTable() {
  static const KeywordTable table{
      {"CWD", entry('G', 'C')},   {"DELETE", entry('G', 'E')}, {"DIRECTORY", entry('G', 'D')},
      {"HELP", entry('G', 'H')},  {"HOST", entry('C', 0)},     {"SPACE", entry('G', 'U')},
      {"TYPE", entry('G', 'T')},
  };
  return table;
}

bool exchangeInitInfo(Program& program) {
  PacketState& state = program.packet;
  LinkParams& link = program.link;
  PacketLayer& packets = program.packets;
  if (!program.port.openPort()) return false;
  state.seqNum = 0;
  state.tries = 0;
  for (;;) {
    if (state.state == 'A' || state.tries >= kMaxInitTries) return false;
    ++state.tries;
    state.pktDataLen = static_cast<std::uint16_t>(
        buildInitParams(link, state, program.packetData));
    state.pktSeq = 0;
    CheckTypeGuard typeOne(link, state, 1);
    if (!packets.sendPacket('I')) continue;
    const auto type = packets.readPacket();
    typeOne.restore();
    if (!type) continue;
    if (*type == 'Y' && state.pktSeq == state.seqNum) {
      applyInitParams(std::span(program.packetData).first(state.pktDataLen), link, state);
      state.savedCheckType = link.blockCheckType;
      updateMaxDataLen(link, state);
      state.tries = 0;
      return true;
    }
    // A server that does not know I answers with an error: the command
    // still goes, under the parameters as they were.
    if (*type == 'E') return true;
  }
}

void sendServerCommand(Program& program, std::uint8_t type, std::span<const std::uint8_t> field) {
  PacketState& state = program.packet;
  LinkParams& link = program.link;
  PacketLayer& packets = program.packets;
  TransferFlags& transfer = program.transfer;
  state.retryCount = 0;
  const std::size_t length = std::min(field.size(), program.packetData.size() - 1);
  for (;;) {
    if (state.state == 'A') return;
    if (state.tries >= kMaxTries) {
      program.print(kUnableToExecute);
      return;
    }
    // Built afresh and sent with the one-character check every time: the
    // last reply overwrote packetData, and the server reads with type 1.
    std::copy_n(field.begin(), length, program.packetData.begin());
    state.pktDataLen = static_cast<std::uint16_t>(length);
    packets.encodeIntoPacket(length);
    ++state.tries;
    state.pktSeq = 0;
    CheckTypeGuard typeOne(link, state, 1);
    if (!packets.sendPacket(type)) {
      program.print(kUnableToExecute);
      return;
    }
    const auto reply = packets.readPacket();
    if (!reply) continue;
    typeOne.restore();
    switch (*reply) {
      case 'Y':
        if (state.pktDataLen > 0) {
          packets.decodePacketData();
          program.print("\r\n");
          program.screen.printCounted(std::span<const std::uint8_t>(program.packetData.data(), state.pktDataLen));
        }
        return;
      case 'X':
      case 'S':
        // A text or file stream: the receive machine shows it, stores nothing.
        if (*reply == 'X') packets.decodePacketData();
        transfer.toScreen = 1;
        state.tries = 0;
        state.retryCount = 0;
        state.packetCount = 0;
        state.seqNum = 0;
        transfer.interruptRequest = 0;
        if (*reply == 'X') {
          acceptFileHeader(program);
        } else {
          acceptSendInit(program);
        }
        receiveLoop(program);
        return;
      case 'E':
        packets.decodePacketData();
        packets.showPeerErrorLine();
        return;
      default:
        break;
    }
  }
}

bool remoteCommand(Program& program) {
  Comnd& comnd = program.comnd;
  const auto id = comnd.parseKeyword(remoteCommandTable(), remoteHelpText);
  if (!id) return false;
  const auto type = static_cast<std::uint8_t>(*id >> 8);
  const auto letter = static_cast<std::uint8_t>(*id & 0xFF);
  const auto text = comnd.parseText(" Enter text to be sent to remote server ");
  if (!text) return false;

  // The type the parameter exchange settles goes with the command.
  const CheckTypeGuard kept(program.link);
  GenericCommand command(letter);
  std::span<const std::uint8_t> field(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
  if (type == 'G') {
    if (!text->empty()) {
      command.addArgument(*text);  // a command line always fits
      if (letter == 'C' && !addPassword(program, command)) return false;
    }
    field = command.field();
  }

  const bool holdsPassword = type == 'G' && letter == 'C' && !text->empty();
  if (exchangeInitInfo(program)) {
    program.packets.maskSentData(holdsPassword);
    sendServerCommand(program, type, field);
    program.packets.maskSentData(false);
  } else if (program.packet.state != 'A') {
    program.print(kUnableToExecute);
  }
  program.port.closePort();
  return true;
}

}  // namespace varlin
