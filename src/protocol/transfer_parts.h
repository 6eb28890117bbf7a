#pragma once
// The ground packets go over: the virtual PC (console, keyboard, drives and
// its one wait), the line, the settings and records every packet is framed
// from and read into, and the screen that shows the transfer. Each part is
// owned by the program; the packet layer stands on these alone.

#include "platform/pc.h"
#include "platform/serial/serial_port.h"
#include "protocol/packet_data.h"
#include "protocol/packet_state.h"
#include "protocol/transfer_flags.h"
#include "protocol/transfer_screen.h"
#include "settings/global_flags.h"
#include "settings/link_params.h"

namespace varlin {

struct TransferParts {
  Pc& pc;
  SerialPort& port;
  GlobalFlags& flags;
  LinkParams& link;
  TransferFlags& transfer;
  PacketState& packet;
  PacketData& packetData;
  TransferScreen& screen;
};

}  // namespace varlin
