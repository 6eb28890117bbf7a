#include "commands/status_table.h"

#include "protocol/send_init.h"

#include "program.h"
#include "settings/value_tables.h"

namespace varlin {
namespace {

constexpr std::size_t kColumnWidth = 40;

template <auto Field>
std::uint16_t flag(const Program& program) {
  return program.flags.*Field;
}
template <auto Field>
std::uint16_t linkParam(const Program& program) {
  return program.link.*Field;
}
template <auto Field>
std::uint16_t portField(const Program& program) {
  return program.currentPort().*Field;
}
std::uint16_t currentDrive(const Program& program) { return program.system.currentDrive; }

constexpr std::array<std::string_view, 16> kSpeedTexts{
    "Baud rate is 45.5", "Baud rate is 50",   "Baud rate is 75",    "Baud rate is 110",
    "Baud rate is 134.5", "Baud rate is 150", "Baud rate is 300",   "Baud rate is 600",
    "Baud rate is 1200", "Baud rate is 1800", "Baud rate is 2000",  "Baud rate is 2400",
    "Baud rate is 4800", "Baud rate is 9600", "Baud rate is 19200", "Baud rate is 38400",
};

void appendCharacter(std::string& text, std::uint8_t c) {
  if (c < 32) {
    text.push_back('^');
    c += 64;
  }
  text.push_back(static_cast<char>(c));
}

void appendItem(std::string& text, const StatusItem& item, const Program& program) {
  const std::uint16_t value = item.value(program);
  switch (item.kind) {
    case StatusKind::OnOff:
      text += item.text1;
      text += value ? "On" : "Off";
      return;
    case StatusKind::TwoTexts:
      text += value ? item.text2 : item.text1;
      return;
    case StatusKind::Name: {
      text += item.text1;
      for (const Keyword& entry : item.names().entries()) {
        if (entry.value == value) {
          text += entry.name;
          return;
        }
      }
      text += "?Unrecognized value";
      return;
    }
    case StatusKind::Character:
      text += item.text1;
      appendCharacter(text, static_cast<std::uint8_t>(value));
      return;
    case StatusKind::Decimal:
      text += item.text1;
      text += std::to_string(value);
      return;
    case StatusKind::Drive:
      text += item.text1;
      text.push_back(static_cast<char>(value + 64));
      text.push_back(':');
      return;
    case StatusKind::EightBitQuoting:
      if (value == 'Y') {
        text += "8-bit quoting done only on request";
      } else {
        text += "8-bit quoting will be done with: ";
        text.push_back(static_cast<char>(value));
      }
      return;
    case StatusKind::Handshake:
      text += "Handshake used: ";
      // The handshake character stands next to the switch in the port record.
      if (value == 0) {
        text += "none";
      } else {
        text.push_back('^');
        text.push_back(static_cast<char>(program.currentPort().handshakeChar + 64));
      }
      return;
    case StatusKind::Speed:
      text += value < kSpeedTexts.size() ? kSpeedTexts[value] : "Baud rate is unknown";
      return;
  }
}

}  // namespace

const std::array<StatusItem, 30>& statusTable() {
  using K = StatusKind;
  static const std::array<StatusItem, 30> table{{
      {K::OnOff, "HEATH-19 emulation ", {}, nullptr, flag<&GlobalFlags::heath19Emulation>},
      {K::OnOff, "Local echo ", {}, nullptr, portField<&PortConfig::localEcho>},
      {K::Speed, {}, {}, nullptr, portField<&PortConfig::baudIndex>},
      {K::Name, "Parity ", {}, parityTable, portField<&PortConfig::parity>},
      {K::Character, "Escape character: ", {}, nullptr, linkParam<&LinkParams::escapeChar>},
      {K::OnOff, "Session logging ", {}, nullptr, flag<&GlobalFlags::logActive>},
      {K::TwoTexts, "No flow control used", "Flow control: XON/XOFF ", nullptr,
       portField<&PortConfig::flowControl>},
      {K::Handshake, {}, {}, nullptr, portField<&PortConfig::handshake>},
      {K::Name, "File destination: ", {}, destinationTable, flag<&GlobalFlags::destinationDisk>},
      {K::Drive, "Default disk: ", {}, nullptr, currentDrive},
      {K::OnOff, "Warning ", {}, nullptr, flag<&GlobalFlags::fileWarning>},
      {K::TwoTexts, "No bell after transfer", "Ring bell after transfer", nullptr,
       flag<&GlobalFlags::bellAfterTransfer>},
      {K::TwoTexts, "Keep incomplete file", "Discard incomplete file", nullptr,
       flag<&GlobalFlags::discardIncomplete>},
      {K::Name, "EOF mode: ", {}, eofTable, flag<&GlobalFlags::eofCtrlZ>},
      {K::Character, "Send cntrl char prefix: ", {}, nullptr, linkParam<&LinkParams::sendQuote>},
      {K::Character, "Receive cntrl char prefix: ", {}, nullptr, linkParam<&LinkParams::recvQuote>},
      {K::Character, "Receive start-of-packet char: ", {}, nullptr, linkParam<&LinkParams::recvSoh>},
      {K::Character, "Send start-of-packet char: ", {}, nullptr, linkParam<&LinkParams::sendSoh>},
      {K::Decimal, "Receive timeout (seconds): ", {}, nullptr, linkParam<&LinkParams::recvTimeout>},
      {K::Decimal, "Send timeout (seconds): ", {}, nullptr, linkParam<&LinkParams::sendTimeout>},
      {K::Decimal, "Receive packet size: ", {}, nullptr, linkParam<&LinkParams::recvPacketLen>},
      {K::Decimal, "Send packet size: ", {}, nullptr, linkParam<&LinkParams::sendPacketLen>},
      {K::Decimal, "# of send pad chars: ", {}, nullptr, linkParam<&LinkParams::sendPadCount>},
      {K::Decimal, "# of receive pad chars: ", {}, nullptr, linkParam<&LinkParams::recvPadCount>},
      {K::OnOff, "Timer ", {}, nullptr, flag<&GlobalFlags::packetTimer>},
      {K::EightBitQuoting, {}, {}, nullptr, linkParam<&LinkParams::eightBitQuote>},
      {K::Character, "End-of-line character: ", {}, nullptr, linkParam<&LinkParams::sendEol>},
      {K::Name, "Block check used: ", {}, blockCheckTable, linkParam<&LinkParams::blockCheckType>},
      {K::TwoTexts, "Communications port: 2", "Communications port: 1", nullptr,
       flag<&GlobalFlags::portIsCom1>},
      {K::OnOff, "Debug mode ", {}, nullptr, flag<&GlobalFlags::debugMode>},
  }};
  return table;
}

std::string buildStatusText(const Program& program) {
  std::string text = " ";
  bool left = true;
  for (const StatusItem& item : statusTable()) {
    const std::size_t start = text.size();
    appendItem(text, item, program);
    if (left) {
      if (text.size() - start < kColumnWidth) text.append(kColumnWidth - (text.size() - start), ' ');
    } else {
      text += "\r\n ";
    }
    left = !left;
  }
  const LinkParams& link = program.link;
  if (transferExtensionOn(link)) {
    auto length = [](std::uint16_t x) { return x != 0 ? std::to_string(x) : std::string("off"); };
    text += "Transfer window: " + std::to_string(link.windowSetting) +
            ", long packets: " + length(link.longPacketsSetting);
    if (link.transferSettled)
      text += "; in use: " + std::to_string(link.windowInUse) + ", " + length(link.longPacketsInUse);
    text += "\r\n ";
  }
  return text;
}

}  // namespace varlin
