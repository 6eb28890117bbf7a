#pragma once
// COMND: reads every command line, from the keyboard or the take stack, and
// hands it out one field at a time (a keyword, a file specification, free
// text, the end of the line), with abbreviation, "?" help, ESC completion and
// line editing. After an edit or a help request the line is parsed again from
// its start; after an error it is dropped. Both resume at the restart point,
// the place that issued the prompt, by throwing `ComndRestart` there.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "parser/keyword_table.h"
#include "parser/take_stack.h"
#include "platform/pc.h"
#include "protocol/transfer_flags.h"
#include "settings/global_flags.h"

namespace varlin {

// Thrown by reparse and abandonCommand; caught where the prompt was issued.
struct ComndRestart {};
// Thrown when the keyboard input has ended for good (plain mode at end of
// standard input); caught by the command loop, which ends the program.
struct ComndInputEnded {};

// The drive and name part of a DOS file control block; under SET NAMES
// LITERAL the drive and the name as Linux has it.
struct FileSpec {
  std::uint8_t drive = 0;  // 0 = default drive, 1 = A ...
  FcbName name{};          // 8 + 3, blank-filled, "?" = any character
  bool isLiteral = false;
  // LITERAL: the name as typed, quotes taken away, "*" and "?" wildcards
  // ("=" typed for "?", which asks for help); "*" when none was typed.
  std::string literal;
};

// A text typed in double quotes, without them (blanks around it dropped);
// any other as it stands.
std::string_view withoutQuotes(std::string_view text);

enum class FieldKind : std::uint8_t { Plain, Separator, Break, Interrupted };
struct FieldChar {
  std::uint8_t ch = 0;
  FieldKind kind = FieldKind::Plain;
};

// Operation codes of the dispatcher.
enum ComndCode : int {
  kComndKeyword = 1,
  kComndFileSpec = 2,
  kComndFileSpecToo = 3,
  kComndConfirm = 4,
  kComndText = 5,
};

class Comnd {
 public:
  static constexpr std::size_t kLineSize = 128;

  Comnd(Pc& pc, TakeStack& takes, const GlobalFlags& flags, TransferFlags& transfer);

  // What a Ctrl-C typed with debug mode on does (it ends the program).
  void setDebugCtrlC(std::function<void()> handler) { debugCtrlC_ = std::move(handler); }
  // Told each time a command is refused with one of the parser's own "?"
  // messages (an unknown or ambiguous keyword, a bad file specification, a
  // line too long).
  void setOnRefusal(std::function<void()> handler) { onRefusal_ = std::move(handler); }

  // Issues a prompt and runs `body` from it; an edit, help or error inside
  // runs `body` again over the line (kept, or emptied after an error).
  template <class Body>
  auto runFromPrompt(std::string_view promptText, Body&& body) {
    prompt(promptText);
    for (;;) {
      try {
        return body();
      } catch (const ComndRestart&) {
      }
    }
  }

  void prompt(std::string_view promptText);
  std::optional<std::uint16_t> parseKeyword(const KeywordTable& table,
                                            std::optional<std::string_view> help);
  bool parseFileSpec(FileSpec& spec, std::string_view help);
  bool confirm();
  // The text up to the end of the line (left unread for a following
  // confirm); nothing on Ctrl-C.
  std::optional<std::string> parseText(std::string_view help);
  FieldChar nextFieldChar();
  // The characters of the next field and the character that ends it, left
  // unread for whichever operation takes the field; nothing on Ctrl-C.
  struct Word {
    std::string text;
    std::uint8_t end = 0;
  };
  std::optional<Word> peekWord();
  // Takes the field peekWord showed, as a keyword would be taken: a blank
  // after it goes with it, a break character stays.
  void takeWord();
  [[noreturn]] void helpAndReparse(std::string_view help);
  [[noreturn]] void abandonCommand();
  [[noreturn]] void reparse();
  // An operation by its code: anything but 1 to 5 is a program error.
  bool invalidCall(int code);

  bool emptyOk = false;
  bool wildcardForbidden = false;

  std::string_view promptText() const { return promptText_; }
  // Counts the lines begun: a prompt or a dropped line starts a new one, a
  // reparse goes over the same line again.
  std::uint64_t lineNumber() const { return lineNumber_; }
  // The line being parsed came from the keyboard, not from a command file,
  // macro or the command line.
  bool lineFromKeyboard() const { return fromKeyboard_; }
  // The line as it stands in the buffer.
  std::string_view line() const {
    return {reinterpret_cast<const char*>(lineBuffer_.data()), writePos_};
  }

 private:
  struct CtrlC {};  // leaves the operation in progress at once

  std::uint8_t readInputChar(bool roomForPlain);
  std::uint8_t readKeyboardChar();
  void readLine();
  FieldChar fieldChar();
  void takeOutLast();
  bool append(std::string_view text);
  void showPromptAndLine();
  [[noreturn]] void deleteWord();
  [[noreturn]] void invalid(std::string_view message);
  [[noreturn]] void listKeywords(const KeywordTable& table, std::size_t first, std::size_t typed);
  bool illegalSpec(std::string_view message);
  void completeFileName(FileSpec& spec, int p);
  bool parseLiteralFileSpec(FileSpec& spec, std::string_view help);

  Pc& pc_;
  TakeStack& takes_;
  const GlobalFlags& flags_;
  TransferFlags& transfer_;
  std::function<void()> debugCtrlC_;
  std::function<void()> onRefusal_;
  bool fromKeyboard_ = false;
  std::uint64_t lineNumber_ = 0;
  // A command file's line held more than the buffer: it is refused whole
  // when its end comes, rather than run cut short.
  bool lineOverflowed_ = false;

  std::array<std::uint8_t, kLineSize> lineBuffer_{};
  std::size_t writePos_ = 0;
  std::size_t readPos_ = 0;
  int count_ = 0;
  bool lineReady_ = false;
  bool skipBlanks_ = true;
  // Inside a quoted name blanks are characters of the field.
  bool keepBlanks_ = false;
  std::string promptText_;
};

}  // namespace varlin
