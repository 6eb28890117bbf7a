#include "commands/set_command.h"

#include <array>
#include <optional>
#include <span>

#include "platform/screen/ascii.h"
#include "platform/screen/screen_ops.h"
#include "platform/serial/serial_speed_table.h"
#include "program.h"
#include "protocol/password_entry.h"
#include "protocol/wire.h"
#include "commands/field_readers.h"
#include "settings/value_tables.h"
#include "commands/key_commands.h"

namespace varlin {
namespace {

enum class SetId : std::uint16_t {
  Baud, Bell, BlockCheckType, Debug, DefaultDisk, Destination, Dtr, EndOfLine, Eof, Escape,
  FlowControl, Handshake, Heath19Emulation, Incomplete, Key, LocalEcho, Parity, Port, Prompt,
  Receive, Remote, Rts, Send, TakeEcho, Terminal, Timer, Transfer, Warning, Access, Names,
};

constexpr std::uint16_t v(SetId id) { return static_cast<std::uint16_t>(id); }

// Subcommands that store a keyword's value in one of the GlobalFlags.
struct FlagSetting {
  SetId id;
  const KeywordTable& (*values)();
  std::uint8_t GlobalFlags::*field;
};

constexpr std::array<FlagSetting, 12> kFlagSettings{{
    {SetId::Bell, onOffTable, &GlobalFlags::bellAfterTransfer},
    {SetId::Debug, onOffTable, &GlobalFlags::debugMode},
    {SetId::Destination, destinationTable, &GlobalFlags::destinationDisk},
    {SetId::Eof, eofTable, &GlobalFlags::eofCtrlZ},
    {SetId::Heath19Emulation, onOffTable, &GlobalFlags::heath19Emulation},
    {SetId::Incomplete, incompleteTable, &GlobalFlags::discardIncomplete},
    {SetId::Names, namesTable, &GlobalFlags::literalNames},
    {SetId::Remote, onOffTable, &GlobalFlags::remoteMode},
    {SetId::TakeEcho, onOffTable, &GlobalFlags::takeEcho},
    {SetId::Terminal, terminalTable, &GlobalFlags::terminalType},
    {SetId::Timer, onOffTable, &GlobalFlags::packetTimer},
    {SetId::Warning, onOffTable, &GlobalFlags::fileWarning},
}};

enum LinkParameterId : std::uint16_t { kPacketLength, kPadchar, kPadding, kQuote, kStartOfPacket, kTimeout };

struct LinkParameter {
  unsigned minimum;
  unsigned maximum;
  std::uint8_t LinkParams::*sendField;
  std::uint8_t LinkParams::*recvField;
  std::string_view help;
  std::string_view error;
};

constexpr std::array<LinkParameter, 6> kLinkParameters{{
    {20, 94, &LinkParams::sendPacketLen, &LinkParams::recvPacketLen,
     "\r\nDecimal number between 20 and 94", "\r\nIllegal packet length"},
    {0, 127, &LinkParams::sendPadChar, &LinkParams::recvPadChar,
     "\r\nDecimal number between 0 and 31 or 127", "\r\nIllegal pad character"},
    {0, 99, &LinkParams::sendPadCount, &LinkParams::recvPadCount,
     "\r\nDecimal number between 0 and 99", "\r\nIllegal number of pad characters"},
    {33, 126, &LinkParams::sendQuote, &LinkParams::recvQuote,
     "\r\nDecimal number between 33 and 126", "\r\nIllegal control character prefix"},
    {0, 31, &LinkParams::sendSoh, &LinkParams::recvSoh,
     "\r\nDecimal number between 0 and 31", "\r\nIllegal start-of-packet character"},
    {0, 94, &LinkParams::sendTimeout, &LinkParams::recvTimeout,
     "\r\nDecimal number between 0 and 94", "\r\nIllegal timeout value"},
}};

enum class Direction { Send, Receive };

// A value keyword and the end of the line; nothing when either is missing,
// so a line with more after the value changes nothing (and is no success).
std::optional<std::uint16_t> confirmedValue(Program& program, const KeywordTable& values) {
  const auto value = program.comnd.parseKeyword(values, std::nullopt);
  if (!value) return std::nullopt;
  if (!program.comnd.confirm()) {
    program.noteFailure();
    return std::nullopt;
  }
  return value;
}

// SET's own refusals, which the command loop never hears of: SET succeeds
// whatever its subcommand did.
void refuse(Program& program, std::string_view message) {
  program.print(message);
  program.noteFailure();
}

void setLinkParameter(Program& program, Direction direction) {
  const auto id = program.comnd.parseKeyword(sendReceiveTable(), std::nullopt);
  if (!id) return;
  const LinkParameter& parameter = kLinkParameters[*id];
  std::uint8_t& field =
      program.link.*(direction == Direction::Send ? parameter.sendField : parameter.recvField);
  if (*id != kPadchar) {
    readDecimal(program, parameter.minimum, parameter.maximum, field, parameter.help,
                parameter.error);
    return;
  }
  // Only control characters and DEL can pad, but the number is read over
  // the whole 7-bit range first.
  std::uint8_t padChar = 0;
  if (!readDecimal(program, parameter.minimum, parameter.maximum, padChar, parameter.help,
                   parameter.error))
    return;
  if (padChar >= 32 && padChar <= 126) {
    refuse(program, parameter.error);
    return;
  }
  field = padChar;
}

enum TransferParameter : std::uint16_t { kLongPackets, kWindow };

// 0 turns long packets off; a length a normal packet already reaches is no
// long packet.
void setLongPackets(Program& program) {
  constexpr std::string_view kLongHelp = "\r\n0 for off, or decimal number between 95 and 9024";
  constexpr std::string_view kLongError = "\r\nIllegal long packet length";
  std::uint16_t length = 0;
  if (!readDecimal(program, 0, kMaxLongX, length, kLongHelp, kLongError)) return;
  if (length != 0 && length < 95) {
    refuse(program, kLongError);
    return;
  }
  program.link.longPacketsSetting = length;
}

void setWindow(Program& program) {
  constexpr std::string_view kWindowHelp = "\r\nDecimal number between 1 and 31";
  constexpr std::string_view kWindowError = "\r\nIllegal window size";
  std::uint8_t size = 1;
  if (!readDecimal(program, 1, kMaxWindow, size, kWindowHelp, kWindowError)) return;
  program.link.windowSetting = size;
}

void setTransferParameter(Program& program) {
  const auto id = program.comnd.parseKeyword(transferTable(), std::nullopt);
  if (!id) return;
  const LinkParams before = program.link;
  if (*id == kLongPackets) setLongPackets(program);
  if (*id == kWindow) setWindow(program);
  if (program.link == before) return;
  // What an earlier exchange settled no longer holds.
  program.link.longPacketsInUse = 0;
  program.link.windowInUse = 1;
  program.link.transferSettled = 0;
}

enum AccessParameter : std::uint16_t { kAccessDelete, kAccessPassword };

// In a command file (or the command tail) the password is the line after
// the command, read here without the echo a command line gets: left to the
// keyboard, that line would run as a command and stand in the echo and in
// its error. As at the keyboard, what does not fit is dropped.
std::size_t readPasswordLine(TakeStack& takes, std::span<std::uint8_t> buffer) {
  std::size_t count = 0;
  for (std::uint8_t c = takes.readFrameChar(false); c != '\r'; c = takes.readFrameChar(false))
    if (c != '\n' && count < buffer.size()) buffer[count++] = c;
  return count;
}

// The password is asked for on a line of its own and read unseen, as
// REMOTE CWD reads it: typed on the command line it would stand on the
// screen, in a command file and in its echo. An empty one clears it.
void setAccessPassword(Program& program) {
  if (!program.comnd.confirm()) {
    refuse(program, "\r\n?Not confirmed");
    return;
  }
  program.print("\r\n");
  program.print(kPasswordPrompt);
  std::array<std::uint8_t, ServerAccess::kMaxPassword> typed{};
  const auto count = program.takeStack.empty() ? readPassword(program.pc, typed)
                                               : std::optional(readPasswordLine(program.takeStack, typed));
  if (count) {
    clearToEol(program.pc.video);
    program.access.setPassword(std::span(typed).first(*count));
  }
  typed.fill(0);
}

void setAccess(Program& program) {
  const auto id = program.comnd.parseKeyword(accessTable(), std::nullopt);
  if (!id) return;
  if (*id == kAccessPassword) {
    setAccessPassword(program);
    return;
  }
  if (const auto value = confirmedValue(program, onOffTable()))
    program.access.deleteAllowed = static_cast<std::uint8_t>(*value);
}

void setDefaultDisk(Program& program) {
  Comnd& comnd = program.comnd;
  FileSpec spec;
  comnd.emptyOk = true;
  const bool parsed = comnd.parseFileSpec(spec, "\r\nDefault disk drive to use, such as A:");
  comnd.emptyOk = false;
  if (!parsed) return;
  if (!comnd.confirm()) {
    program.noteFailure();
    return;
  }
  if (program.transfer.nameGiven || spec.drive == 0) {
    refuse(program, "\r\nInvalid drive specification");
    return;
  }
  program.system.currentDrive = spec.drive;
  program.pc.disk.setCurrentDrive(spec.drive);
}

void setPrompt(Program& program) {
  // The prompt buffer holds 29 characters and the "$" end mark.
  constexpr std::size_t kMaxPrompt = 29;
  const auto text = program.comnd.parseText(" Enter new prompt string ");
  if (!text) return;
  if (text->empty()) {
    program.promptText = kDefaultPrompt;
  } else if (text->size() > kMaxPrompt) {
    program.print("\r\n?Prompt too long, at most 29 characters");
  } else {
    // The prompt is shown as a "$"-terminated text: a "$" typed in it ends it.
    program.promptText = text->substr(0, text->find('$'));
  }
}

void setFlowControl(Program& program, std::uint16_t value) {
  PortConfig& port = program.currentPort();
  // RTS/CTS is the kernel's, not a pair of characters: XON/XOFF is off.
  port.rtsCts = value == kRtsCtsFlow;
  if (port.rtsCts) value = 0;
  port.xoffChar = static_cast<std::uint8_t>(value & 0xFF);
  port.xonChar = static_cast<std::uint8_t>(value >> 8);
  if (value != 0) {
    port.flowControl = 1;
    port.handshake = 0;
  } else {
    port.flowControl = 0;
  }
  program.port.applyLineControls();
}

void setDtr(Program& program, std::uint16_t value) {
  program.currentPort().dtr = static_cast<std::uint8_t>(value);
  program.port.applyLineControls();
}

void setRts(Program& program, std::uint16_t value) {
  program.currentPort().rts = static_cast<std::uint8_t>(value);
  program.port.applyLineControls();
}

void setHandshake(Program& program, std::uint16_t value) {
  PortConfig& port = program.currentPort();
  if (value != 0) {
    port.flowControl = 0;
    port.handshake = 1;
    port.handshakeChar = static_cast<std::uint8_t>(value);
  } else {
    port.handshake = 0;
    port.flowControl = 1;
  }
}

void setLocalEcho(Program& program, std::uint16_t value) {
  PortConfig& port = program.currentPort();
  port.localEcho = static_cast<std::uint8_t>(value);
  port.handshake = static_cast<std::uint8_t>(value);
  port.flowControl = static_cast<std::uint8_t>(1 - value);
}

void setParity(Program& program, std::uint16_t value) {
  program.currentPort().parity = static_cast<std::uint8_t>(value);
  program.link.eightBitQuote = value == kParityNone ? 'Y' : '&';
}

void setBaud(Program& program, SpeedSetting speed) {
  PortConfig& port = program.currentPort();
  const std::uint16_t previous = port.baudIndex;
  const std::uint32_t previousOther = port.otherSpeed;
  port.baudIndex = speed.baudIndex;
  port.otherSpeed = speed.otherSpeed;
  if (!program.port.setSpeed(previous, previousOther)) program.noteFailure();
}

// A whole number abbreviates one of the PC's speed names when it starts it
// ("96", "134", "11").
bool abbreviatesClassicSpeed(std::string_view digits) {
  for (std::size_t i = 0; i < kClassicSpeeds; ++i)
    if (kSpeedTable[i].text.starts_with(digits)) return true;
  return false;
}

// SET BAUD's operand, confirmed: a name of the speed table by the keyword
// rules, or a whole number of bits per second. A number that abbreviates
// one of the PC's names goes by the keyword rules, so those abbreviations
// keep their meaning ("96" is 9600, "11" is ambiguous); any other means the
// speed it says, even where it abbreviates a newer name ("250000" is not
// 2500000). Help and completion are the keyword's.
std::optional<SpeedSetting> readSpeed(Program& program) {
  Comnd& comnd = program.comnd;
  const std::optional<Comnd::Word> word = comnd.peekWord();
  if (!word) return std::nullopt;
  const std::string& text = word->text;
  const bool number = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!number || abbreviatesClassicSpeed(text) || word->end == '?' || word->end == ascii::kEsc) {
    const auto index = confirmedValue(program, speedTable());
    if (!index) return std::nullopt;
    return SpeedSetting{*index, 0};
  }
  comnd.takeWord();
  if (!comnd.confirm()) {
    program.noteFailure();
    return std::nullopt;
  }
  // A number past what any line runs at stops growing: setSpeed refuses it.
  std::uint32_t value = 0;
  for (const char digit : text)
    if (value <= kMaxOtherSpeed) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
  return speedSettingFor(value).value_or(SpeedSetting{kBaudOther, value});
}

void setBlockCheck(Program& program, std::uint16_t value) {
  program.link.blockCheckType = static_cast<std::uint8_t>(value);
  program.link.blockCheckSetting = static_cast<std::uint8_t>(value);
}

void setPort(Program& program, std::uint16_t value) {
  program.flags.portIsCom1 = static_cast<std::uint8_t>(value);
  program.port.selectPort(program.flags.portIsCom1 != 0);
}

// Subcommands whose keyword value goes to more than one place.
struct KeywordSetting {
  SetId id;
  const KeywordTable& (*values)();
  void (*apply)(Program&, std::uint16_t);
};

constexpr std::array<KeywordSetting, 8> kKeywordSettings{{
    {SetId::BlockCheckType, blockCheckTable, setBlockCheck},
    {SetId::Dtr, onOffTable, setDtr},
    {SetId::FlowControl, flowControlTable, setFlowControl},
    {SetId::Handshake, handshakeTable, setHandshake},
    {SetId::LocalEcho, onOffTable, setLocalEcho},
    {SetId::Parity, parityTable, setParity},
    {SetId::Port, portTable, setPort},
    {SetId::Rts, onOffTable, setRts},
}};

void runSubcommand(Program& program, SetId id) {
  for (const FlagSetting& setting : kFlagSettings) {
    if (setting.id != id) continue;
    if (const auto value = confirmedValue(program, setting.values()))
      program.flags.*setting.field = static_cast<std::uint8_t>(*value);
    return;
  }
  for (const KeywordSetting& setting : kKeywordSettings) {
    if (setting.id != id) continue;
    if (const auto value = confirmedValue(program, setting.values()))
      setting.apply(program, *value);
    return;
  }
  switch (id) {
    case SetId::Baud:
      if (const auto speed = readSpeed(program)) setBaud(program, *speed);
      return;
    case SetId::DefaultDisk:
      setDefaultDisk(program);
      return;
    case SetId::EndOfLine:
      readDecimal(program, 0, 31, program.link.sendEol, "\r\nDecimal number between 0 and 31",
                  "\r\nIllegal end-of-line character");
      return;
    case SetId::Escape:
      readEscapeChar(program);
      return;
    case SetId::Key:
      setKeyCommand(program);
      return;
    case SetId::Prompt:
      setPrompt(program);
      return;
    case SetId::Send:
      setLinkParameter(program, Direction::Send);
      return;
    case SetId::Receive:
      setLinkParameter(program, Direction::Receive);
      return;
    case SetId::Transfer:
      setTransferParameter(program);
      return;
    case SetId::Access:
      setAccess(program);
      return;
    default:
      return;
  }
}

}  // namespace

const KeywordTable& setCommandTable() {
  static const KeywordTable table{
      {"ACCESS", v(SetId::Access)},
      {"BAUD", v(SetId::Baud)},
      {"BELL", v(SetId::Bell)},
      {"BLOCK-CHECK-TYPE", v(SetId::BlockCheckType)},
      {"DEBUG", v(SetId::Debug)},
      {"DEFAULT-DISK", v(SetId::DefaultDisk)},
      {"DESTINATION", v(SetId::Destination)},
      {"DTR", v(SetId::Dtr)},
      {"END-OF-LINE", v(SetId::EndOfLine)},
      {"EOF", v(SetId::Eof)},
      {"ESCAPE", v(SetId::Escape)},
      {"FLOW-CONTROL", v(SetId::FlowControl)},
      {"HANDSHAKE", v(SetId::Handshake)},
      {"HEATH19-EMULATION", v(SetId::Heath19Emulation)},
      {"INCOMPLETE", v(SetId::Incomplete)},
      {"KEY", v(SetId::Key)},
      {"LOCAL-ECHO", v(SetId::LocalEcho)},
      {"NAMES", v(SetId::Names)},
      {"PARITY", v(SetId::Parity)},
      {"PORT", v(SetId::Port)},
      {"PROMPT", v(SetId::Prompt)},
      {"RECEIVE", v(SetId::Receive)},
      {"REMOTE", v(SetId::Remote)},
      {"RTS", v(SetId::Rts)},
      {"SEND", v(SetId::Send)},
      {"TAKE-ECHO", v(SetId::TakeEcho)},
      {"TERMINAL", v(SetId::Terminal)},
      {"TIMER", v(SetId::Timer)},
      {"TRANSFER", v(SetId::Transfer)},
      {"WARNING", v(SetId::Warning)},
  };
  return table;
}

const KeywordTable& sendReceiveTable() {
  static const KeywordTable table{
      {"PACKET-LENGTH", kPacketLength}, {"PADCHAR", kPadchar}, {"PADDING", kPadding},
      {"QUOTE", kQuote},                {"START-OF-PACKET", kStartOfPacket}, {"TIMEOUT", kTimeout},
  };
  return table;
}

const KeywordTable& accessTable() {
  static const KeywordTable table{{"DELETE", kAccessDelete}, {"PASSWORD", kAccessPassword}};
  return table;
}

const KeywordTable& transferTable() {
  static const KeywordTable table{{"LONG-PACKETS", kLongPackets}, {"WINDOW", kWindow}};
  return table;
}

bool setCommand(Program& program) {
  const auto id = program.comnd.parseKeyword(setCommandTable(), setHelpText);
  if (!id) return false;
  runSubcommand(program, static_cast<SetId>(*id));
  return true;
}

}  // namespace varlin
