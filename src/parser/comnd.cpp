/*
 * Reads command lines from the keyboard or a TAKE file into one buffer and parses them field by
 * field. The parse methods pull characters through fieldChar, which calls readLine when nothing is
 * ready; readLine stops at a break character, so help and completion work in mid-line. After an
 * edit or help, reparse throws ComndRestart, which no method here catches: the caller has to parse
 * the command again from its first field. Ctrl-C travels as a CtrlC exception, which most parse
 * methods turn into an empty or false result. prompt has to come before the parsing of a new
 * command, as it clears the buffer.
 */
#include "parser/comnd.h"

#include <cctype>

#include "platform/screen/ascii.h"
#include "platform/screen/screen_ops.h"

namespace varlin {
namespace {

using ascii::kBs;
using ascii::kCr;
using ascii::kCtrlC;
using ascii::kCtrlU;
using ascii::kCtrlW;
using ascii::kDel;
using ascii::kEsc;
using ascii::kFf;
using ascii::kLf;
using ascii::kTab;

bool isBreakChar(std::uint8_t c) { return c == kCr || c == kLf || c == kFf || c == kEsc || c == '?'; }
bool isEditChar(std::uint8_t c) { return c == kBs || c == kDel || c == kCtrlW || c == kCtrlU; }

std::uint8_t upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool endsField(const FieldChar& fc) {
  return fc.kind == FieldKind::Separator || fc.kind == FieldKind::Break;
}

// Characters a DOS file name may hold besides "0" to "z".
bool otherNameChar(std::uint8_t c) {
  switch (c) {
    case '$': case '&': case '#': case '!': case '%': case '\'': case '(': case ')':
    case '-': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

// The blanks are trimmed only to find the quotes: ` "a b" ` gives `a b`, but unquoted text keeps
// its outer blanks and a lone `"` comes back as it is.
std::string_view withoutQuotes(std::string_view text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') return trimmed.substr(1, trimmed.size() - 2);
  return text;
}

Comnd::Comnd(Pc& pc, TakeStack& takes, const GlobalFlags& flags, TransferFlags& transfer)
    : pc_(pc), takes_(takes), flags_(flags), transfer_(transfer) {}

void Comnd::prompt(std::string_view promptText) {
  // A new line: the command of an ended file's last line has run.
  takes_.dropEnded();
  promptText_.assign(promptText);
  ++lineNumber_;
  lineOverflowed_ = false;
  writePos_ = readPos_ = 0;
  count_ = 0;
  lineReady_ = false;
  skipBlanks_ = true;
  if (flags_.takeEcho || takes_.empty()) {
    pc_.console.print("\r\n");
    pc_.console.print(promptText_);
  }
}

std::uint8_t Comnd::readKeyboardChar() {
  for (;;) {
    WaitResult why;
    const auto key = pc_.readKey(&why);
    if (!key) {
      if (why == WaitResult::Interrupt) return kCtrlC;
      throw ComndInputEnded{};
    }
    // Keys without a character code (cursor and function keys) mean
    // nothing to the command line.
    if (key->charCode == 0 && key->scanCode != 0) continue;
    return key->charCode;
  }
}

std::uint8_t Comnd::readInputChar(bool roomForPlain) {
  for (;;) {
    fromKeyboard_ = takes_.empty();
    if (!takes_.empty()) {
      std::uint8_t c = takes_.readFrameChar();
      // A comment is dropped up to its CR, which is returned to end the line. This test comes
      // before the one for room, so a comment after a full line does not make the line too long.
      if (c == ';') {
        do c = takes_.readFrameChar();
        while (c != kCr);
        return c;
      }
      if (!roomForPlain && !isBreakChar(c) && !isEditChar(c)) {
        lineOverflowed_ = true;
        continue;
      }
      return c == kTab ? ' ' : c;
    }
    const std::uint8_t c = readKeyboardChar();
    if (c == kCtrlC) {
      if (flags_.debugMode && debugCtrlC_) debugCtrlC_();
      pc_.console.print("^C");
      transfer_.interruptRequest = 'C';
      throw CtrlC{};
    }
    if (!roomForPlain && !isBreakChar(c) && !isEditChar(c)) {
      pc_.bell();  // the line buffer is full
      continue;
    }
    // Backspace and Delete are not echoed, because readLine itself erases the character to the
    // left. ESC and Ctrl-W show as a blank, which readLine and deleteWord erase again.
    if (c != kBs && c != kDel) {
      const bool shown = c >= ' ' || c == kCr || c == kLf || c == kTab;
      pc_.console.putChar(shown ? c : ' ');
    }
    if (c == ';') {
      // A comment: shown as typed, kept out of the line.
      std::uint8_t d;
      do {
        d = readKeyboardChar();
        if (d == kCtrlC) {
          pc_.console.print("^C");
          transfer_.interruptRequest = 'C';
          throw CtrlC{};
        }
        if (d != kBs && d != kDel) {
          const bool shown = d >= ' ' || d == kCr || d == kLf || d == kTab;
          pc_.console.putChar(shown ? d : ' ');
        }
      } while (d != kCr);
      return d;
    }
    return c == kTab ? ' ' : c;
  }
}

// Takes back the last character, such as the "?" or ESC just handled. readPos_ is pulled back as
// well, because fieldChar has already stepped past an ESC.
void Comnd::takeOutLast() {
  if (writePos_ > 0) --writePos_;
  if (count_ > 0) --count_;
  if (readPos_ > writePos_) readPos_ = writePos_;
}

bool Comnd::append(std::string_view text) {
  bool all = true;
  for (char c : text) {
    // The last place is kept for the character that ends the line.
    if (writePos_ + 1 >= kLineSize) {
      all = false;
      break;
    }
    lineBuffer_[writePos_++] = static_cast<std::uint8_t>(c);
    ++count_;
    pc_.console.putChar(static_cast<std::uint8_t>(c));
  }
  return all;
}

void Comnd::showPromptAndLine() {
  pc_.console.print("\r\n");
  pc_.console.print(promptText_);
  pc_.console.print(line());
}

// Removes trailing blanks and then the word before them: with "SET PORT " in the buffer, end goes
// from 9 to 8 to 4, five places are wiped on the screen and "SET " remains. Leaves by reparse in
// either case.
void Comnd::deleteWord() {
  eraseLeft(pc_.console);  // the blank that Ctrl-W's echo left
  takeOutLast();
  if (writePos_ == 0) {
    pc_.bell();
    reparse();
  }
  std::size_t end = writePos_;
  while (end > 0 && lineBuffer_[end - 1] == ' ') --end;
  while (end > 0 && lineBuffer_[end - 1] != ' ') --end;
  const std::size_t removed = writePos_ - end;
  for (std::size_t i = 0; i < removed; ++i) pc_.console.putChar(kBs);
  for (std::size_t i = 0; i < removed; ++i) pc_.console.putChar(' ');
  for (std::size_t i = 0; i < removed; ++i) pc_.console.putChar(kBs);
  writePos_ = end;
  count_ = static_cast<int>(end);
  reparse();
}

// Collects characters up to a break character, which stays in the buffer for fieldChar to report.
// deleteWord, reparse, abandonCommand and invalid all throw, so the cases ending in them do not
// run into the next one. An edit restarts the whole command, since fields already parsed may have
// changed.
void Comnd::readLine() {
  for (;;) {
    const std::uint8_t c = readInputChar(writePos_ + 1 < kLineSize);
    ++count_;
    lineBuffer_[writePos_++] = c;
    switch (c) {
      case kCtrlW:
        deleteWord();
      case kCtrlU:
        restartLine(pc_.console, pc_.video);
        pc_.console.print(promptText_);
        writePos_ = 0;
        count_ = 0;
        reparse();
      case kBs:
      case kDel:
        if (count_ == 1) {  // nothing to delete: bell, then as Ctrl-U
          pc_.bell();
          restartLine(pc_.console, pc_.video);
          pc_.console.print(promptText_);
          writePos_ = 0;
          count_ = 0;
          reparse();
        }
        eraseLeft(pc_.console);
        // Both counters already include the backspace itself, so two places go: "SEY" and a
        // backspace make 4, and 2 remain.
        writePos_ -= 2;
        count_ -= 2;
        reparse();
      case '?':
        lineReady_ = true;
        return;
      case kEsc:
        eraseLeft(pc_.console);
        lineReady_ = true;
        return;
      case kFf:
        clearScreen(pc_.video);
        cursorHome(pc_.video);
        [[fallthrough]];
      case kCr:
      case kLf:
        if (count_ == 1) abandonCommand();
        if (lineOverflowed_) invalid("?Line too long");
        lineReady_ = true;
        return;
      default:
        break;
    }
  }
}

// Classifies the next character. ESC is consumed, as the parse methods take it out or put a blank
// in its place; "?", CR, LF and FF are put back, so a keyword ended by CR leaves that CR for
// confirm. A run of blanks gives one separator, because skipBlanks_ swallows the rest.
FieldChar Comnd::fieldChar() {
  for (;;) {
    if (!lineReady_) readLine();
    if (readPos_ >= writePos_) {
      // Everything read has been taken out again (an ESC): read on.
      lineReady_ = false;
      continue;
    }
    const std::uint8_t c = lineBuffer_[readPos_++];
    if ((c == ' ' || c == kTab) && keepBlanks_) return {' ', FieldKind::Plain};
    if (c == ' ' || c == kTab) {
      if (skipBlanks_) continue;
      skipBlanks_ = true;
      return {' ', FieldKind::Separator};
    }
    skipBlanks_ = false;
    if (c == kEsc) return {c, FieldKind::Break};
    if (c == '?' || c == kCr || c == kLf || c == kFf) {
      --readPos_;
      return {c, FieldKind::Break};
    }
    return {c, FieldKind::Plain};
  }
}

FieldChar Comnd::nextFieldChar() {
  try {
    return fieldChar();
  } catch (const CtrlC&) {
    return {kCtrlC, FieldKind::Interrupted};
  }
}

// Looks at the next word without taking it: only the read position and the blank skipping are set
// back, the line stays buffered. It may still wait for typing, and an edit meanwhile throws
// ComndRestart.
std::optional<Comnd::Word> Comnd::peekWord() {
  const std::size_t start = readPos_;
  const bool skipBlanks = skipBlanks_;
  Word word;
  try {
    for (;;) {
      const FieldChar fc = fieldChar();
      if (endsField(fc)) {
        word.end = fc.ch;
        break;
      }
      word.text.push_back(static_cast<char>(fc.ch));
    }
  } catch (const CtrlC&) {
    return std::nullopt;
  }
  readPos_ = start;
  skipBlanks_ = skipBlanks;
  return word;
}

void Comnd::takeWord() {
  while (!endsField(fieldChar())) {
  }
}

// Keeps the typed characters and lineNumber_ and rewinds only the reading side. keepBlanks_ must
// go too, or a restart from inside quotes would take the blanks between fields for plain
// characters.
void Comnd::reparse() {
  readPos_ = 0;
  skipBlanks_ = true;
  keepBlanks_ = false;
  throw ComndRestart{};
}

// Throws the whole line away, unlike reparse, and advances lineNumber_ so that what follows counts
// as a new line. The prompt is shown again only when no command file is being read.
void Comnd::abandonCommand() {
  ++lineNumber_;
  lineOverflowed_ = false;
  writePos_ = readPos_ = 0;
  count_ = 0;
  lineReady_ = false;
  skipBlanks_ = true;
  keepBlanks_ = false;
  if (takes_.empty()) {
    pc_.console.print("\r\n");
    pc_.console.print(promptText_);
  }
  throw ComndRestart{};
}

void Comnd::helpAndReparse(std::string_view help) {
  pc_.console.print(help);
  takeOutLast();  // the "?"
  showPromptAndLine();
  // The "?" that ended readLine is gone and the line has no end yet, so fieldChar must read on
  // before it parses the buffer again.
  lineReady_ = false;
  reparse();
}

void Comnd::invalid(std::string_view message) {
  if (onRefusal_) onRefusal_();
  pc_.console.print("\r\n");
  pc_.console.print(message);
  abandonCommand();
}

// Despite the name, true means that the code is valid, from kComndKeyword to kComndText inclusive;
// for others a message is shown and the result is false.
bool Comnd::invalidCall(int code) {
  if (code >= kComndKeyword && code <= kComndText) return true;
  pc_.console.print("\r\n?Program error   Invalid COMND call");
  return false;
}

// Lists the entries from `first` on that share its first `typed` characters and stops at one that
// does not, so names with equal beginnings must be neighbours in the table. With `typed` 0 the
// list runs to the table's end.
void Comnd::listKeywords(const KeywordTable& table, std::size_t first, std::size_t typed) {
  pc_.console.print(" One of the following:\r\n");
  const std::string& prefix = table[first].name;
  for (std::size_t i = first; i < table.size(); ++i) {
    const std::string& name = table[i].name;
    if (typed > 0 && name.compare(0, typed, prefix, 0, typed) != 0) break;
    pc_.console.putChar('\t');
    pc_.console.print(name);
  }
  takeOutLast();  // the "?"
  showPromptAndLine();
  lineReady_ = false;
  reparse();
}

// Tries the entries in turn and rereads the token from tokenStart for each, which needs a sorted
// table. With SEND, SET and SHOW, "SET" fails on SEND at the third letter and then matches SET;
// "SH" gives SHOW's value; "SE" fits both SEND and SET and is refused. A refusal throws, so
// nullopt means Ctrl-C.
std::optional<std::uint16_t> Comnd::parseKeyword(const KeywordTable& table,
                                                 std::optional<std::string_view> help) {
  try {
    const std::size_t tokenStart = readPos_;
    std::size_t entry = 0;
    if (table.empty()) invalid("?Invalid command");
    for (;;) {  // the first character against the current entry
      FieldChar fc = fieldChar();
      if (endsField(fc)) {
        switch (fc.ch) {
          case '?':
            if (help) helpAndReparse(*help);
            listKeywords(table, 0, 0);
          case ' ':
          case kCr:
            if (emptyOk) abandonCommand();
            invalid("?Invalid command or operand");
          case kEsc:
            pc_.bell();
            takeOutLast();
            lineReady_ = false;
            continue;
          default:  // LF, FF
            invalid("?Invalid command");
        }
      }
      const std::uint8_t first = upper(fc.ch);
      const std::string& name0 = table[entry].name;
      // An empty name (a macro defined with a leading blank) can never be typed.
      if (!name0.empty() && first < static_cast<std::uint8_t>(name0[0])) invalid("?Invalid command");
      if (name0.empty() || first > static_cast<std::uint8_t>(name0[0])) {
        if (++entry == table.size()) invalid("?Invalid command");
        readPos_ = tokenStart;
        skipBlanks_ = true;
        continue;
      }
      // the following characters
      std::size_t i = 1;
      bool nextEntry = false;
      while (!nextEntry) {
        const std::string& name = table[entry].name;
        fc = fieldChar();
        if (i == name.size()) {
          if (endsField(fc)) {  // exact match: wins over longer names
            // The blank takes the ESC's place in the buffer, so a later reparse sees the keyword
            // as if it had been typed with a blank after it.
            if (fc.ch == kEsc) {
              pc_.console.putChar(' ');
              lineBuffer_[writePos_ - 1] = ' ';
              lineReady_ = false;
              skipBlanks_ = true;
            }
            return table[entry].value;
          }
          nextEntry = true;
          break;
        }
        // LF and FF are left out here, so they end a keyword only when it is typed in full; an
        // abbreviation before them is compared on and refused in the end.
        if (endsField(fc) && fc.ch != kLf && fc.ch != kFf) {
          // The token is an abbreviation of this entry.
          const bool unique = entry + 1 == table.size() ||
                              table[entry + 1].name.compare(0, i, name, 0, i) != 0;
          if (unique) {
            // The rest is added as if typed: "SH" and ESC append "OW" and a blank, and readPos_
            // moves behind them because this field is done.
            if (fc.ch == kEsc) {
              takeOutLast();
              append(std::string_view(name).substr(i));
              append(" ");
              readPos_ = writePos_;
              lineReady_ = false;
              skipBlanks_ = true;
            }
            return table[entry].value;
          }
          switch (fc.ch) {
            case kEsc:
              pc_.bell();
              takeOutLast();
              lineReady_ = false;
              continue;  // compare on with what is typed next
            case '?':
              listKeywords(table, entry, i);
            default:
              invalid("?Invalid command");
          }
        }
        if (fc.kind == FieldKind::Plain && upper(fc.ch) == static_cast<std::uint8_t>(name[i])) {
          ++i;
          continue;
        }
        nextEntry = true;
      }
      if (++entry == table.size()) invalid("?Invalid command");
      readPos_ = tokenStart;
      skipBlanks_ = true;
    }
  } catch (const CtrlC&) {
    return std::nullopt;
  }
}

// Unlike invalid, this returns instead of throwing, so a parse method can pass the false on. It
// also clears driveGiven, nameGiven and wildcardForbidden, which would otherwise outlast the
// refused name.
bool Comnd::illegalSpec(std::string_view message) {
  if (onRefusal_) onRefusal_();
  pc_.console.print("\r\n");
  pc_.console.print(message);
  transfer_.driveGiven = 0;
  transfer_.nameGiven = 0;
  wildcardForbidden = false;
  return false;
}

// Searches with "?" in the places not yet typed and appends what the first two matches share from
// there on. With ABC1.TXT and ABC2.TXT found, "AB" and ESC append "C" and ring the bell at the
// difference; a single match is compared with itself and so completed in full. Leaves by reparse,
// so it does not return.
void Comnd::completeFileName(FileSpec& spec, int p) {
  takeOutLast();  // the ESC
  lineReady_ = false;
  // p 8 (name full) and p 9 (after the dot) both give index 8, where the extension begins; p 11
  // gives index 10.
  std::size_t from = p < 9 ? static_cast<std::size_t>(p) : 8 + static_cast<std::size_t>(p - 9);
  if (from > 11) from = 11;
  for (std::size_t i = from; i < 11; ++i) spec.name[i] = '?';
  const auto found = pc_.disk.search(spec.drive, spec.name);
  if (found.empty()) {
    pc_.bell();
    reparse();
  }
  const FcbName& a = found[0].fcbName;
  const FcbName& b = found.size() > 1 ? found[1].fcbName : found[0].fcbName;
  std::size_t q = from;
  for (; q < 11 && a[q] == b[q]; ++q) {
    if (q == 8 && !(writePos_ > 0 && lineBuffer_[writePos_ - 1] == '.')) append(".");
    if (a[q] != ' ') append(std::string_view(&a[q], 1));
  }
  if (q < 11) pc_.bell();
  reparse();
}

// Quotes are not stored; they only switch keepBlanks_, and each way out must switch it off again,
// since later fields need blanks as separators. Inside quotes "?" still asks for help. An unclosed
// quote ends with the line.
bool Comnd::parseLiteralFileSpec(FileSpec& spec, std::string_view help) {
  spec.isLiteral = true;
  spec.literal.clear();
  bool quoted = false;
  auto finish = [&]() -> bool {
    keepBlanks_ = false;
    if (spec.literal.empty()) {
      if (!emptyOk) return illegalSpec("?Illegal input file spec");
      spec.literal = "*";
      spec.name.fill('?');
      transfer_.wildcard = 0xFF;
      return true;
    }
    if (spec.literal == "." || spec.literal == "..") return illegalSpec("?Illegal input file spec");
    return true;
  };
  try {
    for (;;) {
      const FieldChar fc = fieldChar();
      if (fc.kind == FieldKind::Separator) return finish();
      if (fc.kind == FieldKind::Break) {
        if (fc.ch == '?') {
          keepBlanks_ = false;
          helpAndReparse(help);
        }
        if (fc.ch == kEsc) {
          // Nothing to complete a name as Linux has it with.
          pc_.bell();
          takeOutLast();
          lineReady_ = false;
          continue;
        }
        return finish();
      }
      const std::uint8_t c = fc.ch;
      if (c == '"') {
        quoted = !quoted;
        keepBlanks_ = quoted;
      } else if (c == ':' && spec.literal.size() == 1 && spec.drive == 0 &&
                 std::isalpha(static_cast<unsigned char>(spec.literal[0]))) {
        const int drive = upper(static_cast<std::uint8_t>(spec.literal[0])) - 'A' + 1;
        if (!pc_.disk.driveExists(drive)) {
          keepBlanks_ = false;
          return illegalSpec("?Invalid drive specificaton");
        }
        spec.drive = static_cast<std::uint8_t>(drive);
        spec.literal.clear();
        transfer_.driveGiven = 1;
        transfer_.nameGiven = 0;
      } else if (c < ' ' || c == 0x7F || c == '/') {
        keepBlanks_ = false;
        return illegalSpec("?Illegal input file spec");
      } else if (c == '*' || c == '=') {
        if (wildcardForbidden) {
          keepBlanks_ = false;
          return illegalSpec("?Wildcard not allowed");
        }
        spec.literal.push_back(c == '*' ? '*' : '?');
        transfer_.wildcard = 0xFF;
        transfer_.nameGiven = 1;
      } else {
        spec.literal.push_back(static_cast<char>(c));
        transfer_.nameGiven = 1;
      }
    }
  } catch (const CtrlC&) {
    keepBlanks_ = false;
    return false;
  }
}

// Fills the 8 name and 3 extension places of spec.name. p counts the name from 0 to 8 and jumps to
// 9 at the dot, so 9 to 11 stand for places 8 to 10. "A.TXT" ends at 12 and passes; a fourth
// extension character is counted but not stored, and the resulting 13 is refused.
bool Comnd::parseFileSpec(FileSpec& spec, std::string_view help) {
  if (flags_.literalNames) {
    spec.drive = 0;
    spec.name.fill(' ');
    return parseLiteralFileSpec(spec, help);
  }
  spec.isLiteral = false;
  spec.literal.clear();
  try {
    spec.drive = 0;
    spec.name.fill(' ');
    int p = 0;  // name characters, then from 9 on over the extension
    for (;;) {
      const FieldChar fc = fieldChar();
      if (fc.kind == FieldKind::Separator || (fc.kind == FieldKind::Break && fc.ch != '?' && fc.ch != kEsc)) {
        if (p == 0) {
          if (!emptyOk) return illegalSpec("?Illegal input file spec");
          spec.name.fill('?');
          transfer_.wildcard = 0xFF;
          return true;
        }
        if (p >= 13) return illegalSpec("?Illegal input file spec");
        return true;
      }
      if (fc.ch == '?') helpAndReparse(help);
      if (fc.ch == kEsc) completeFileName(spec, p);

      const std::uint8_t c = fc.ch;
      auto store = [&](std::uint8_t value) -> bool {
        if (p == 8) return false;  // a 9th name character without a dot
        if (p < 8) {
          spec.name[p] = static_cast<char>(value);
        } else if (p <= 11) {
          spec.name[8 + (p - 9)] = static_cast<char>(value);
        }
        ++p;
        return true;
      };
      if (c == '.') {
        // After the increment, 1 means a dot with no name before it, and 10 or more a second dot.
        ++p;
        if (p == 1 || p >= 10) return illegalSpec("?Illegal input file spec");
        p = 9;
      } else if (c == ':') {
        // p is 2 only when exactly one character came before the colon; it is taken out of the
        // name, which then starts over.
        ++p;
        if (p != 2) return illegalSpec("?Illegal input file spec");
        const int drive = upper(static_cast<std::uint8_t>(spec.name[0])) - 'A' + 1;
        if (!pc_.disk.driveExists(drive)) return illegalSpec("?Invalid drive specificaton");
        spec.drive = static_cast<std::uint8_t>(drive);
        spec.name[0] = spec.name[1] = ' ';
        p = 0;
        transfer_.driveGiven = 1;
        transfer_.nameGiven = 0;
      } else if (c == '*') {
        if (wildcardForbidden) return illegalSpec("?Wildcard not allowed");
        // Fills the rest of the name or of the extension, not both: for "*.*", p goes to 8, 9 and
        // 12.
        if (p < 8) {
          for (; p < 8; ++p) spec.name[p] = '?';
        } else {
          if (p < 9) p = 9;
          for (; p < 12; ++p) spec.name[8 + (p - 9)] = '?';
        }
        transfer_.wildcard = 0xFF;
      } else if (c == '=') {
        // "=" is how a one-character wildcard is typed, since "?" asks for help and does not get
        // this far.
        if (wildcardForbidden) return illegalSpec("?Wildcard not allowed");
        if (!store('?')) return illegalSpec("?Illegal input file spec");
        transfer_.wildcard = 0xFF;
        transfer_.nameGiven = 1;
      } else if (c >= '0' && c <= 'z') {
        // The range from "0" to "z" includes ":" and "=", so their branches must stay ahead of
        // this one. Clearing bit 0x20 turns "a" (0x61) into "A" (0x41), while "_" (0x5F) lacks
        // that bit and stays.
        const std::uint8_t stored = c >= 'A' ? (c & ~0x20) : c;
        if (!store(stored)) return illegalSpec("?Illegal input file spec");
        transfer_.nameGiven = 1;
      } else if (otherNameChar(c)) {
        if (!store(c)) return illegalSpec("?Illegal input file spec");
        transfer_.nameGiven = 1;
      } else {
        return illegalSpec("?Illegal input file spec");
      }
    }
  } catch (const CtrlC&) {
    return false;
  }
}

// False means that another character stands where the command should end, or that Ctrl-C was
// typed; neither gets a message of its own here.
bool Comnd::confirm() {
  try {
    for (;;) {
      const FieldChar fc = fieldChar();
      if (fc.kind == FieldKind::Plain) return false;
      switch (fc.ch) {
        case kEsc:
          pc_.bell();
          takeOutLast();
          lineReady_ = false;
          continue;
        case '?':
          pc_.console.print(" Confirm with carriage return");
          takeOutLast();
          showPromptAndLine();
          lineReady_ = false;
          reparse();
        case kFf:
          clearScreen(pc_.video);
          return true;
        default:  // CR, LF, a separator
          return true;
      }
    }
  } catch (const CtrlC&) {
    return false;
  }
}

std::optional<std::string> Comnd::parseText(std::string_view help) {
  try {
    std::string text;
    for (;;) {
      // Reset on each turn, because fieldChar turns skipping on after a blank; without this a run
      // of blanks would shrink to one.
      skipBlanks_ = false;
      const FieldChar fc = fieldChar();
      if (fc.kind == FieldKind::Break) {
        if (fc.ch == kEsc) {
          pc_.bell();
          takeOutLast();
          lineReady_ = false;
          continue;
        }
        if (fc.ch == '?') {
          // Help is given only while the text is empty. Nothing has to be undone then, so reading
          // goes on here without a reparse.
          if (text.empty()) {
            pc_.console.print(help);
            takeOutLast();
            showPromptAndLine();
            lineReady_ = false;
            continue;
          }
          // A "?" after the first character is part of the text, unless it
          // took the place kept for the end of the line: then it is one
          // character too many.
          if (writePos_ >= kLineSize) {
            pc_.bell();
            takeOutLast();
            lineReady_ = false;
            continue;
          }
          // fieldChar put the "?" back, so it is stepped over here; readLine stopped at it, so the
          // rest of the line is still to be read.
          ++readPos_;
          lineReady_ = false;
          text.push_back('?');
          continue;
        }
        if (fc.ch == kFf) clearScreen(pc_.video);
        return text;
      }
      text.push_back(fc.kind == FieldKind::Separator ? ' ' : static_cast<char>(fc.ch));
    }
  } catch (const CtrlC&) {
    return std::nullopt;
  }
}

}  // namespace varlin
