// Writes a few well-formed inputs for each fuzzer, so that the fuzzers start
// from packets that verify and fields that decode instead of finding them.
//
// Usage: make_seeds PARSER_DIR DECODER_DIR NAME_DIR

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "protocol/codec.h"
#include "protocol/packet_data.h"
#include "protocol/packet_frame.h"
#include "protocol/packet_state.h"
#include "settings/link_params.h"

using namespace varlin;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Neither creates the directory nor stops the program: a path that can't be opened is reported by
// perror, and every failure comes back as false for main to gather.
bool writeFile(const std::string& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the condition, so the file is closed even after a short write. The
  // result of fclose counts too, since buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

// strlen ends the text at its first NUL, so inputs that contain zero bytes are written as brace
// lists instead.
Bytes bytesOf(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Builds a whole packet, end of line included, with the framer the program itself uses. The field
// must already be encoded and must fit in PacketData, as the copy has no check of its own.
Bytes framed(std::uint8_t checkType, std::uint8_t seq, std::uint8_t type, const Bytes& field, bool longPackets = false) {
  LinkParams link;
  link.blockCheckType = checkType;
  if (longPackets) {
    // The same 9024 that the parser fuzzer sets for options bit 1, so seeds framed this way go
    // with an options byte of 2.
    link.longPacketsSetting = 9024;
    link.longPacketsInUse = 9024;
  }
  PacketState state;
  state.pktSeq = seq;
  state.pktDataLen = static_cast<std::uint16_t>(field.size());
  PacketData data{};
  std::copy(field.begin(), field.end(), data.begin());
  OutgoingPacket out;
  framePacket(link, state, type, data, out);
  const auto packet = out.packet();
  return Bytes(packet.begin(), packet.end());
}

Bytes framedLong(std::uint8_t checkType, std::uint8_t seq, std::uint8_t type, const Bytes& field) {
  return framed(checkType, seq, type, field, true);
}

// Makes one field from a single call. The position reached is dropped, so source bytes that don't
// fit in that field are left out.
Bytes encoded(const CodecParams& params, const Bytes& source) {
  EncodedField field;
  std::size_t pos = 0;
  encodeData(params, EncodedField::kMaxRoom, source, pos, field);
  const auto view = field.view();
  return Bytes(view.begin(), view.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PARSER_DIR DECODER_DIR NAME_DIR\n", argv[0]);
    return 2;
  }
  const std::string parser = argv[1];
  const std::string decoder = argv[2];
  const std::string names = argv[3];
  bool ok = true;

  // Parser: [check type][options][MARK][EOL] then the wire bytes.
  const CodecParams usual{'#', '&', '~'};
  const Bytes sendInit = bytesOf("~* @-#Y3~");
  // Gives every prefix work: control characters to quote, 0xE9 with its high bit set, and four of
  // them in a row to count.
  const Bytes fileData = encoded(usual, bytesOf("Hello, world\r\n\x01\x7f\xe9\xe9\xe9\xe9 tail"));
  // The first byte must equal the check type given to framed(), or the packet won't verify. With
  // options 0 the fuzzer ignores the last two bytes and uses 1 and 13 itself.
  const Bytes header1 = {1, 0, 1, 13};
  const Bytes header2 = {2, 0, 1, 13};
  const Bytes header3 = {3, 0, 1, 13};
  ok &= writeFile(parser, "send-init", concat({header1, framed(1, 0, 'S', sendInit)}));
  ok &= writeFile(parser, "data-check1", concat({header1, framed(1, 3, 'D', fileData)}));
  ok &= writeFile(parser, "data-check2", concat({header2, framed(2, 4, 'D', fileData)}));
  ok &= writeFile(parser, "data-check3", concat({header3, framed(3, 5, 'D', fileData)}));
  ok &= writeFile(parser, "nak-check3", concat({header3, framed(3, 6, 'N', {})}));
  // After the noise a packet breaks off one character past its MARK, so the next MARK arrives in
  // the middle of a line.
  ok &= writeFile(parser, "noise-and-restart",
                  concat({header2, bytesOf("xx\x01#"), framed(2, 7, 'Y', {}), framed(2, 8, 'Z', {})}));
  // Long packets: one whole, and one whose X runs past what arrived.
  const Bytes longData = encoded(usual, Bytes(3000, 'L'));
  const Bytes longHeader = {3, 2, 1, 13};
  ok &= writeFile(parser, "long-data", concat({longHeader, framedLong(3, 10, 'D', longData)}));
  Bytes cut = framedLong(3, 11, 'D', encoded(usual, bytesOf("a long packet cut short, ending early")));
  // Keeps the first 20 bytes and the final end of line, while the length field still counts the
  // removed middle. The packet must be longer than 20 bytes.
  cut.erase(cut.begin() + 20, cut.end() - 1);
  ok &= writeFile(parser, "long-cut", concat({longHeader, cut}));
  // Another MARK and end of line, taken from the header; the check covers
  // neither, so the packet stays good.
  Bytes custom = framed(3, 9, 'F', encoded(usual, bytesOf("report.txt")));
  custom.front() = 0x1E;
  custom.back() = 0x0A;
  ok &= writeFile(parser, "custom-mark", concat({Bytes{3, 1, 0x1E, 0x0A}, custom}));

  // Decoder: [quote][8-bit][repeat][writer][room][field length][record position] then the field.
  const Bytes longRun(300, 'a');
  // Holds the three prefixes and the same characters with the high bit set: '#' is 0x23, so 0xa3,
  // and likewise 0xa6 and 0xfe.
  const Bytes binary = {0x00, 0x80, 0xff, '#', '&', '~', 0xa3, 0xa6, 0xfe, 0x7f, 0x1f, 0x9f};
  ok &= writeFile(decoder, "text", concat({Bytes{'#', 'N', 0, 7, 80, 12, 0}, encoded({'#', 0, 0}, bytesOf("FOO.TXT"))}));
  ok &= writeFile(decoder, "all-prefixes", concat({Bytes{'#', '&', '~', 7, 90, 40, 0}, encoded(usual, binary)}));
  ok &= writeFile(decoder, "repeat", concat({Bytes{'#', '&', '~', 2, 40, 90, 0}, encoded(usual, longRun)}));
  ok &= writeFile(decoder, "source", concat({Bytes{'#', 0xA6, 0xFE, 7, 30, 0, 0}, binary, longRun}));

  // Names: [flags][working drive][exists mask] then the name.
  ok &= writeFile(names, "plain", concat({Bytes{0, 0, 0}, bytesOf("FOO.TXT")}));
  // Mask 0x0f says the first four candidates exist, so the fifth is free: a base of eight
  // characters keeps three and ends in five '&'.
  ok &= writeFile(names, "lower-long", concat({Bytes{1, 2, 0x0f}, bytesOf("longer-name.markdown")}));
  // Mask 0xff refuses eight candidates, as many as the longest base allows, so the rename fails
  // and the name must stay unchanged.
  ok &= writeFile(names, "path", concat({Bytes{0, 0, 0xff}, bytesOf("../a/b\\c:d.e")}));
  ok &= writeFile(names, "dots", concat({Bytes{0, 0, 0}, bytesOf("..")}));
  ok &= writeFile(names, "given", concat({Bytes{3, 1, 0}, bytesOf("IGNORED.NAM")}));
  return ok ? 0 : 1;
}
