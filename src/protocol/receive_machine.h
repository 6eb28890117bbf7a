#pragma once
// The receive machine: states R, F and D, storing the files the other side
// sends, with the data taken through a sliding window when one was settled.
// RECEIVE runs it from the start; GET, the server and the REMOTE client
// enter it with the first packet in hand.

#include <string_view>

#include "protocol/transfer_context.h"

namespace varlin {

inline constexpr std::string_view kUnableToReceiveInitiate = "?Unable to receive initiate";

// From state R to the end, the result shown; preReadPending set means GET
// has read the first packet already.
bool runReceive(const TransferContext& context);
// The machine from the state already set to its end.
bool receiveLoop(const TransferContext& context);
// A received S packet in packetData: parameters settled, ACK sent, state F.
void acceptSendInit(const TransferContext& context);
// A received F or X packet, its data decoded: file opened, ACK sent, state D.
void acceptFileHeader(const TransferContext& context);

}  // namespace varlin
