#include "protocol/server_loop.h"

#include <optional>
#include <string_view>

#include "platform/screen/screen_ops.h"
#include "protocol/drive_files.h"
#include "protocol/line_return_wait.h"
#include "protocol/receive_machine.h"
#include "protocol/requested_file.h"
#include "protocol/send_init.h"
#include "protocol/send_machine.h"
#include "protocol/server_generic.h"

namespace varlin {

namespace {

class Server {
 public:
  Server(const TransferContext& context, const ServerAccess& access)
      : context_(context), access_(access), state_(context.packet), transfer_(context.transfer),
        packets_(context.packets), homeDrive_(context.pc.disk.currentDrive()) {}

  // One turn of the wait; false when server mode is to end.
  bool serveOnePacket();

 private:
  std::optional<std::uint8_t> readRequest();
  void receiveFiles();
  void sendFiles();
  bool genericCommand();
  // DIRECTORY, TYPE, SPACE, HELP, CWD, DELETE; false for any other letter.
  bool serveGeneric();
  void answerInitInfo();
  void acknowledgeBreakAgain();

  const TransferContext& context_;
  const ServerAccess& access_;
  PacketState& state_;
  TransferFlags& transfer_;
  PacketLayer& packets_;
  // The batch just received: the client may send its B again when our ACK
  // was lost, under the check type that batch settled.
  struct ReceivedBatch {
    bool pending = false;
    std::uint16_t breakSeq = 0;
    std::uint8_t checkType = 1;
  };
  ReceivedBatch lastBatch_;
  // The check the client's I exchange settled: its command's answer as text
  // goes under it after the first header.
  std::uint8_t infoCheckType_ = 1;
  int homeDrive_;
};

bool Server::serveOnePacket() {
  // A line that went (during a transfer, or while we waited for a request)
  // and can come back is waited for, and then served again.
  if (context_.port.lineMayReturn() && !awaitLineReturn(context_)) return false;
  if (!context_.port.openPort()) return false;
  context_.link.blockCheckType = 1;
  state_.seqNum = 0;
  state_.tries = 0;
  const auto type = readRequest();
  if (!type) {
    // Ctrl-C leaves; so does a line that has gone for good, which would
    // otherwise be opened and lost again without end. One that can come
    // back is waited for on the next turn.
    if (transfer_.interruptRequest == 'C') return false;
    if (context_.port.lineLost()) return context_.port.lineMayReturn();
    // Ctrl-E ends one read with "User intervention", not every one after.
    if (transfer_.interruptRequest == 'E') transfer_.interruptRequest = 0;
    packets_.sendNak(false);
    return true;
  }
  if (*type != 'B') lastBatch_.pending = false;
  if (*type != 'I' && *type != 'G') infoCheckType_ = 1;
  switch (*type) {
    // Ctrl-C (or SIGINT) during a transfer ends server mode with it.
    case 'S': receiveFiles(); return transfer_.interruptRequest != 'C';
    case 'R': sendFiles(); return transfer_.interruptRequest != 'C';
    case 'G': return genericCommand();
    case 'I': answerInitInfo(); return true;
    case 'E': return true;
    case 'B':
      if (lastBatch_.pending && state_.pktSeq == lastBatch_.breakSeq) {
        acknowledgeBreakAgain();
        return true;
      }
      break;
    default: break;
  }
  packets_.sendErrorPacket(kUnknownServerCommand);
  return true;
}

std::optional<std::uint8_t> Server::readRequest() {
  const auto type = packets_.readPacket();
  if (type || !lastBatch_.pending || lastBatch_.checkType == 1) return type;
  // A repeated B comes with the check of the batch, not the type 1 every
  // request is read with.
  const auto again = packets_.reparseLastLine(lastBatch_.checkType);
  return again == 'B' ? again : std::nullopt;
}

void Server::acknowledgeBreakAgain() {
  context_.link.blockCheckType = lastBatch_.checkType;
  state_.pktDataLen = 0;
  packets_.sendPacket('Y');
}

void Server::receiveFiles() {
  state_.packetCount = 0;
  state_.retryCount = 0;
  transfer_.interruptRequest = 0;
  transfer_.driveGiven = 0;
  transfer_.nameGiven = 0;
  // Parameters settled and acknowledged with the one-character check;
  // seqNum follows the S packet's own.
  acceptSendInit(context_);
  updateMaxDataLen(context_.link, state_);
  if (state_.state != 'F') return;
  receiveLoop(context_);
  if (state_.state == 'C') lastBatch_ = {true, state_.seqNum, context_.link.blockCheckType};
}

void Server::sendFiles() {
  packets_.decodePacketData();
  const std::string_view text(reinterpret_cast<const char*>(context_.packetData.data()), state_.pktDataLen);
  RequestedFile request = parseRequestedFile(text);
  const bool literal = context_.flags.literalNames != 0;
  const RequestedName named = literal ? parseRequestedName(text) : RequestedName{};
  if (literal) {
    request.drive = named.drive;
    request.namesAPath = named.namesAPath;
    request.wildcard = named.wildcard;
  }
  if (request.namesAPath || (request.drive != 0 && !context_.pc.disk.driveExists(request.drive))) {
    packets_.sendErrorPacket(kIllegalFileName);
    return;
  }
  if (literal && named.pattern.empty()) {
    packets_.sendErrorPacket(kServedFileNotFound);
    return;
  }
  transfer_.wildcard = request.wildcard ? 0xFF : 0;
  context_.sender.workingName = shortNameOf(request.drive, request.name);
  context_.sender.literalPattern = literal ? named.pattern : std::string();
  state_.state = 'R';
  context_.sender.plainFilesOnly = true;
  runSend(context_, AsName{});
  context_.sender.plainFilesOnly = false;
}

bool Server::genericCommand() {
  packets_.decodePacketData();
  const std::uint8_t letter = state_.pktDataLen > 0 ? context_.packetData[0] : 0;
  if (letter != 'F' && letter != 'L') {
    if (!serveGeneric()) packets_.sendErrorPacket(kUnknownGenericCommand);
    return true;
  }
  // Acknowledged under the G packet's own SEQ; server mode ends whether or
  // not the answer could go out.
  state_.pktDataLen = 0;
  packets_.sendPacket('Y');
  return false;
}

bool Server::serveGeneric() {
  ServerGenericContext generic{
      context_.pc.disk, access_, context_.flags.literalNames != 0, homeDrive_,
      [this](std::string_view text) {
        // Under the command's own SEQ, with the one-character check.
        const std::size_t length = std::min(text.size(), context_.packetData.size() - 1);
        std::copy_n(text.begin(), length, context_.packetData.begin());
        state_.pktDataLen = 0;
        packets_.encodeIntoPacket(length);
        packets_.sendPacket('Y');
      },
      [this](std::string_view text) { packets_.sendErrorPacket(text); },
      [this](std::vector<ReplyPart>& parts) {
        TextReplySender(packets_, state_, context_.link, context_.packetData).send(parts, infoCheckType_);
      }};
  const std::size_t length = state_.pktDataLen;
  const bool known = serveGenericCommand(generic, std::span(context_.packetData).first(length));
  // A CWD's password is gone from the buffer once answered.
  std::fill_n(context_.packetData.begin(), length, 0);
  return known;
}

void Server::answerInitInfo() {
  // The exchange of an S packet, with no transfer after it; the settled
  // parameters stay, and the next turn reads with type 1 again.
  acceptSendInit(context_);
  updateMaxDataLen(context_.link, state_);
  infoCheckType_ = context_.link.blockCheckType;
  state_.state = 0;
}

}  // namespace

void runServer(const TransferContext& context, const ServerAccess& access) {
  const std::uint8_t savedRemote = context.flags.remoteMode;
  context.flags.remoteMode = 1;
  clearScreen(context.pc.video);
  // Plain output has no screen to clear: the notice gets a line of its own.
  if (!context.pc.frontend.fullScreen() && context.pc.video.cursorCol() != 0) context.print("\r\n");
  context.print("Entering server mode\r\n");
  context.transfer.serving = 1;
  // REMOTE CWD changes the served drive for server mode only.
  const int currentDrive = context.pc.disk.currentDrive();
  Server server(context, access);
  // As RECEIVE does: a client's Send-Init or request thrown away by the
  // open is asked for again at once. (Only then: a request that did come
  // would be sent, and carried out, twice.)
  if (context.port.openPort() && context.port.discardedAtOpen()) {
    context.link.blockCheckType = 1;
    context.packets.sendNakFor(0);
  }
  while (server.serveOnePacket()) {
  }
  context.pc.disk.setCurrentDrive(currentDrive);
  context.transfer.serving = 0;
  context.flags.remoteMode = savedRemote;
  context.port.closePort();
}

}  // namespace varlin
