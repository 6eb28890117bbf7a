/*
 * Turns the text of a client's file request into a drive number and a name to look for. One parser
 * fills a fixed, blank-padded name of 8 and 3 characters, the other keeps the name's own length
 * and case. Both search the whole text for a slash or backslash before cutting it down, and
 * neither can fail: a drive that is no letter becomes 0xFF.
 */
#include "protocol/requested_file.h"

#include "platform/files/name_pattern.h"

namespace varlin {

namespace {

bool isLeadingSeparator(unsigned char c) {
  return c == ' ' || c == '\t' || c == ':' || c == '.' || c == ';' || c == ',' || c == '=' || c == '+';
}

bool endsName(unsigned char c) {
  if (c < ' ' || c == 0x7F) return true;
  switch (c) {
    case ' ': case ':': case '.': case ';': case ',': case '=': case '+':
    case '/': case '"': case '[': case ']': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

char raised(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// Fills `field` from `text` at `pos` up to its terminator; characters past
// the field's width are skipped, as the service does.
void takePart(std::string_view text, std::size_t& pos, char* field, std::size_t width, bool& wildcard) {
  std::size_t filled = 0;
  for (; pos < text.size() && !endsName(static_cast<unsigned char>(text[pos])); ++pos) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == '*') {
      for (; filled < width; ++filled) field[filled] = '?';
      wildcard = true;
      continue;
    }
    // Reading on past a full field brings `pos` to the terminator, so the caller still finds the
    // '.' after a long name: "longfilename.txt" gives "LONGFILETXT".
    if (filled == width) continue;
    if (c == '?') wildcard = true;
    field[filled++] = raised(c);
  }
}

}  // namespace

RequestedFile parseRequestedFile(std::string_view text) {
  RequestedFile file;
  file.name.fill(' ');
  file.namesAPath = text.find_first_of("/\\") != std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size() && isLeadingSeparator(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos + 1 < text.size() && text[pos + 1] == ':') {
    const char letter = raised(static_cast<unsigned char>(text[pos]));
    // Anything but a letter names no drive the program can have.
    file.drive = (letter >= 'A' && letter <= 'Z') ? static_cast<std::uint8_t>(letter - 'A' + 1) : 0xFF;
    pos += 2;
  }
  takePart(text, pos, file.name.data(), 8, file.wildcard);
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    takePart(text, pos, file.name.data() + 8, 3, file.wildcard);
  }
  return file;
}

RequestedName parseRequestedName(std::string_view text) {
  RequestedName request;
  request.namesAPath = text.find_first_of("/\\") != std::string_view::npos;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Only a full pair is dropped, and only after the outer blanks, so blanks inside the quotes stay
  // and a drive inside them is still found: "b:My File" in quotes gives drive 2 and the pattern My
  // File.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (text.size() >= 2 && text[1] == ':') {
    const char letter = raised(static_cast<unsigned char>(text[0]));
    request.drive = (letter >= 'A' && letter <= 'Z') ? static_cast<std::uint8_t>(letter - 'A' + 1) : 0xFF;
    text.remove_prefix(2);
  }
  request.pattern = std::string(text);
  request.wildcard = isWildName(text);
  return request;
}

}  // namespace varlin
