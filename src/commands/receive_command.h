#pragma once
// RECEIVE: wait for the other side to send files, and store them. The
// machine's entry points serve GET, the server and the REMOTE client too.

namespace varlin {

class Program;

bool receiveCommand(Program& program);
// From state R to the end, the result shown; preReadPending set means GET
// has read the first packet already.
bool runReceive(Program& program);
// The machine from the state already set to its end.
bool receiveLoop(Program& program);
// A received S packet in packetData: parameters settled, ACK sent, state F.
void acceptSendInit(Program& program);
// A received F or X packet, its data decoded: file opened, ACK sent, state D.
void acceptFileHeader(Program& program);

}  // namespace varlin
