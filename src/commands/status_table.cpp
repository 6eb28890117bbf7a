/*
 * Builds the STATUS screen as one string, which the caller prints. A fixed table gives each
 * setting a kind, its texts and a function that fetches its value from the program; appendItem
 * turns one row into words, and buildStatusText sets the rows in two columns. Optional lines for
 * modem lines, terminal type, transfer extension, file names and server access follow. Each
 * finished line ends with CR LF and a space, so the next one starts at the same margin.
 */
#include "commands/status_table.h"

#include <vector>

#include "program.h"
#include "platform/serial/serial_speed_table.h"
#include "protocol/send_init.h"
#include "settings/value_tables.h"

namespace varlin {
namespace {

constexpr std::size_t kColumnWidth = 40;

// The member pointer is a template argument, so each instance is a plain function that fits the
// table's value column, and byte fields widen to the 16 bits all rows share.
template <auto Field>
std::uint16_t flag(const Program& program) {
  return program.flags.*Field;
}
template <auto Field>
std::uint16_t linkParam(const Program& program) {
  return program.link.*Field;
}
// Asks for currentPort() at each call, so the static table is tied to no one port.
template <auto Field>
std::uint16_t portField(const Program& program) {
  return program.currentPort().*Field;
}
std::uint16_t currentDrive(const Program& program) { return program.system.currentDrive; }

// Control characters show in caret form: 13 becomes ^M, since 13 + 64 is 'M'.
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
      // text1 is the wording for zero, which is why the port row lists port 2 first: portIsCom1 is
      // 0 there.
      text += value ? item.text2 : item.text1;
      return;
    case StatusKind::Name: {
      text += item.text1;
      // Looks the keyword up backwards, from value to name; the first entry with the value wins.
      for (const Keyword& entry : item.names().entries()) {
        if (entry.value == value) {
          text += entry.name;
          return;
        }
      }
      // Reached only when no entry of the table has the value.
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
      // Drives count from 1, so 1 gives 'A' (65).
      text.push_back(static_cast<char>(value + 64));
      text.push_back(':');
      return;
    case StatusKind::EightBitQuoting:
      // SET PARITY stores 'Y' for no parity and '&' for the others, so the second text normally
      // names the prefix itself.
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
        // SET HANDSHAKE stores the character's code: 17 shows as ^Q.
        text.push_back(static_cast<char>(program.currentPort().handshakeChar + 64));
      }
      return;
    case StatusKind::FlowControl: {
      // The two kinds are separate fields and can both be on: SET HANDSHAKE and SET LOCAL-ECHO may
      // turn flowControl on without touching rtsCts.
      const bool rtsCts = program.currentPort().rtsCts != 0;
      if (value == 0 && !rtsCts)
        text += item.text1;
      else if (!rtsCts)
        text += item.text2;
      else
        text += value ? "Flow control: XON/XOFF RTS/CTS" : "Flow control: RTS/CTS";
      return;
    }
    case StatusKind::Speed: {
      // Works from the whole port record rather than value, since a speed outside the table is
      // held in otherSpeed, not in baudIndex.
      const std::string speed = speedText(program.currentPort());
      text += "Baud rate is ";
      text += speed.empty() ? "unknown" : speed;
      return;
    }
  }
}

const char* onOff(bool on) { return on ? "On" : "Off"; }

// The modem lines, as a tty's device reports them, else as set. Nothing
// while the settings are the defaults and the line reports none, so the
// classic screen stays as it was.
std::string modemLinesText(const PortConfig& port, const std::optional<ModemLines>& lines) {
  if (!lines && port.dtr && port.rts) return {};
  const bool dtr = lines ? lines->dtr : port.dtr != 0;
  const bool rts = lines ? lines->rts : port.rts != 0;
  std::string text = std::string("Modem lines: DTR ") + onOff(dtr) + ", RTS " + onOff(rts);
  if (lines)
    text += std::string(", CTS ") + onOff(lines->cts) + ", DSR " + onOff(lines->dsr) + ", DCD " +
            onOff(lines->dcd) + ", RI " + onOff(lines->ri);
  return text + "\r\n ";
}

}  // namespace

// Row order is screen order, two rows to a line. Keep the count even: after an odd one the lines
// that follow would start in the right column. A Name row needs its names function, which
// appendItem calls; kinds with wording of their own leave the texts empty.
const std::array<StatusItem, 30>& statusTable() {
  using K = StatusKind;
  static const std::array<StatusItem, 30> table{{
      {K::OnOff, "HEATH-19 emulation ", {}, nullptr, flag<&GlobalFlags::heath19Emulation>},
      {K::OnOff, "Local echo ", {}, nullptr, portField<&PortConfig::localEcho>},
      {K::Speed, {}, {}, nullptr, portField<&PortConfig::baudIndex>},
      {K::Name, "Parity ", {}, parityTable, portField<&PortConfig::parity>},
      {K::Character, "Escape character: ", {}, nullptr, linkParam<&LinkParams::escapeChar>},
      {K::OnOff, "Session logging ", {}, nullptr, flag<&GlobalFlags::logActive>},
      {K::FlowControl, "No flow control used", "Flow control: XON/XOFF ", nullptr,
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
      // Pads the left item to the column width: "Warning Off" is 11 characters and gets 29 spaces.
      if (text.size() - start < kColumnWidth) text.append(kColumnWidth - (text.size() - start), ' ');
    } else {
      text += "\r\n ";
    }
    left = !left;
  }
  text += modemLinesText(program.currentPort(), program.port.modemLines());
  // The Heath-19 is the classic screen's, which says nothing of a type.
  if (program.flags.terminalType == kTerminalVt102) text += "Terminal type: VT102\r\n ";
  const LinkParams& link = program.link;
  if (transferExtensionOn(link)) {
    // SET TRANSFER LONG-PACKETS stores 0 for off, so 0 is shown as a word.
    auto length = [](std::uint16_t x) { return x != 0 ? std::to_string(x) : std::string("off"); };
    text += "Transfer window: " + std::to_string(link.windowSetting) +
            ", long packets: " + length(link.longPacketsSetting);
    // The figures in use show only while an exchange's result holds; a changed SET TRANSFER value
    // clears transferSettled.
    if (link.transferSettled)
      text += "; in use: " + std::to_string(link.windowInUse) + ", " + length(link.longPacketsInUse);
    text += "\r\n ";
  }
  // SET NAMES and SET ACCESS, in the two columns, only when off their
  // defaults; the password itself never.
  std::vector<std::string> extras;
  if (program.flags.literalNames) extras.emplace_back("File names: LITERAL");
  const ServerAccess& access = program.access;
  if (access.passwordSet() || access.deleteAllowed) {
    std::string granted = "Server access: ";
    if (access.passwordSet()) granted += "password";
    if (access.passwordSet() && access.deleteAllowed) granted += ", ";
    if (access.deleteAllowed) granted += "DELETE";
    extras.push_back(std::move(granted));
  }
  // An even entry with another after it is padded to share its line; a last one ends the line at
  // once. "File names: LITERAL" has 19 characters, so 21 spaces follow before the access entry.
  for (std::size_t i = 0; i < extras.size(); ++i) {
    text += extras[i];
    if (i % 2 == 0 && i + 1 < extras.size()) {
      text.append(kColumnWidth > extras[i].size() ? kColumnWidth - extras[i].size() : 1, ' ');
    } else {
      text += "\r\n ";
    }
  }
  return text;
}

}  // namespace varlin
