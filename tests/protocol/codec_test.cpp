/*
 * Tests the encoding of file bytes into packet data fields and the decoding back, first against
 * forms written out by hand, then by round trips and random fields. encodeFile cuts a file into
 * 128-byte records and collects the fields made from them; decodeFile feeds such fields through a
 * RecordSink and joins the records again. decodeText decodes a single field into the bounded text
 * sink instead. ByteAtATimeSink gives a plain reference result, against which the file sink's
 * handling of whole runs is compared.
 */
#include "protocol/codec.h"

#include <gtest/gtest.h>

#include <random>

#include "bytes.h"

namespace varlin {
namespace {

using test::Bytes;
using test::bytes;
using test::concat;

// The values are the control prefix, the 8-bit prefix and the repeat prefix, in that order; 0
// means that prefix is not in force, so its character is ordinary data.
constexpr CodecParams kPlain{'#', 0, 0};
constexpr CodecParams kRepeat{'#', 0, '~'};
constexpr CodecParams kEightBit{'#', '&', 0};
constexpr CodecParams kAll{'#', '&', '~'};

// The whole source into one field; the field must hold it.
Bytes encodeWhole(const CodecParams& params, const Bytes& source) {
  EncodedField field;
  std::size_t pos = 0;
  // A false result means the source ran out before the room did. True would mean the field filled
  // first, and the form returned below would be cut short.
  EXPECT_FALSE(encodeData(params, EncodedField::kMaxRoom, source, pos, field)) << "source did not fit one field";
  EXPECT_EQ(pos, source.size());
  return Bytes(field.bytes.begin(), field.bytes.begin() + field.length);
}

// Fields of at most `room` as encodeFromFile makes them, from 128-byte records.
std::vector<Bytes> encodeFile(const CodecParams& params, std::size_t room, const Bytes& file) {
  RecordBuffer record;
  std::size_t fileOffset = 0;
  // Returning false is how the end of the file is told. Otherwise the record is refilled with up
  // to 128 bytes and its position goes back to 0, since the encoder moves it on as it takes bytes.
  auto nextRecord = [&](RecordBuffer& r) {
    if (fileOffset >= file.size()) return false;
    const std::size_t n = std::min(kRecordSize, file.size() - fileOffset);
    std::copy_n(file.begin() + fileOffset, n, r.data.begin());
    fileOffset += n;
    r.bufPos = 0;
    r.bufCount = static_cast<std::uint16_t>(n);
    return true;
  };
  std::vector<Bytes> fields;
  // Field and record both outlive one call: the record carries bytes not yet encoded into the next
  // field, while the field is written anew, so its view is copied out each time round.
  EncodedField field;
  while (encodeFromRecords(params, room, record, nextRecord, field) != 0) fields.emplace_back(field.view().begin(), field.view().end());
  return fields;
}

Bytes decodeFile(const CodecParams& params, const std::vector<Bytes>& fields) {
  Bytes file;
  RecordBuffer record;
  record.resetForReceiving();
  auto writeRecord = [&](RecordBuffer& r) {
    file.insert(file.end(), r.data.begin(), r.data.begin() + r.bufPos);
    r.resetForReceiving();
    return true;
  };
  RecordSink sink(record, writeRecord);
  for (const Bytes& f : fields) EXPECT_TRUE(decodeData(params, f, sink));
  // Writes out the last, partly filled record, which the sink has no reason to write itself. If
  // nothing is pending, bufPos is 0 and nothing is appended.
  writeRecord(record);
  return file;
}

Bytes decodeText(const CodecParams& params, const Bytes& field, bool* overflowed = nullptr) {
  TextSink text;
  // The result is not checked here because some callers pass fields that overflow on purpose; they
  // learn of it through the flag.
  decodeData(params, field, text);
  if (overflowed) *overflowed = text.overflowed;
  return Bytes(text.bytes.begin(), text.bytes.begin() + text.length);
}

// Takes each byte with its count, as a sink without runs is given them.
struct ByteAtATimeSink {
  Bytes bytes;
  // Stores exactly `count` copies, so a count of zero in the field must already have been turned
  // into one before it arrives here.
  bool operator()(std::uint8_t byte, unsigned count) {
    bytes.insert(bytes.end(), count, byte);
    return true;
  }
};

Bytes allByteValues() {
  Bytes all(256);
  // The counter is an int because an eight-bit one would wrap to 0 and never reach 256.
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  return all;
}

struct Form {
  const char* what;
  CodecParams params;
  Bytes plain;
  Bytes encoded;
};

// A control character travels as the prefix and the byte with bit 6 flipped: CR is 13, and 13 ^ 64
// = 77, 'M'. A count travels as count + 32, so 5 becomes '%'. Prefixes stand in the order repeat,
// count, 8-bit, control: four 0x8D give "~$&#M". In "~##M" the first '#' is therefore the count 3,
// and the second is the control prefix.
TEST(Encoding, ExactForms) {
  const Form forms[] = {
      {"letter", kRepeat, bytes("A"), bytes("A")},
      {"CR", kRepeat, bytes("\r"), bytes("#M")},
      {"NUL", kRepeat, Bytes{0}, bytes("#@")},
      {"DEL", kRepeat, bytes("\x7F"), bytes("#?")},
      {"control prefix", kRepeat, bytes("#"), bytes("##")},
      {"repeat prefix while negotiated", kRepeat, bytes("~"), bytes("#~")},
      {"repeat prefix when not", kPlain, bytes("~"), bytes("~")},
      {"five A", kRepeat, bytes("AAAAA"), bytes("~%A")},
      {"two A", kRepeat, bytes("AA"), bytes("AA")},
      {"three CR", kRepeat, bytes("\r\r\r"), bytes("~##M")},
      {"five A without repeat counts", kPlain, bytes("AAAAA"), bytes("AAAAA")},
      {"high byte unprefixed", kRepeat, bytes("\xC1"), bytes("\xC1")},
      {"high control unprefixed", kPlain, bytes("\x8D"), bytes("#\xCD")},
      {"high DEL unprefixed", kPlain, bytes("\xFF"), bytes("#\xBF")},
      {"high quote unprefixed", kPlain, bytes("\xA3"), bytes("#\xA3")},
      {"high letter, 8-bit prefix", kEightBit, bytes("\xC1"), bytes("&A")},
      {"high CR, 8-bit prefix", kEightBit, bytes("\x8D"), bytes("&#M")},
      {"8-bit prefix itself", kEightBit, bytes("&"), bytes("#&")},
      {"8-bit prefix when not in force", kPlain, bytes("&"), bytes("&")},
      {"high quote, 8-bit prefix", kEightBit, bytes("\xA3"), bytes("&##")},
      {"run of high CR, all prefixes", kAll, bytes("\x8D\x8D\x8D\x8D"), bytes("~$&#M")},
      {"run of repeat prefix", kAll, bytes("~~~"), bytes("~##~")},
  };
  for (const auto& f : forms) EXPECT_EQ(encodeWhole(f.params, f.plain), f.encoded) << f.what;
}

// The largest count is 94, because 94 + 32 = 126 is '~', the last printable character. A run is
// compressed from three on; a pair would grow from two characters to three. What is left after 94
// follows the same rule, so 97 ends in "~#A" but 96 in "AA".
TEST(Encoding, RunLengths) {
  struct Case {
    std::size_t run;
    Bytes encoded;
  } cases[] = {
      {1, bytes("A")},
      {2, bytes("AA")},
      {3, bytes("~#A")},
      {4, bytes("~$A")},
      {94, bytes("~~A")},
      {95, bytes("~~AA")},      // 94 and a single byte
      {96, bytes("~~AAA")},     // 94 and an uncompressed pair
      {97, bytes("~~A~#A")},
      {128, bytes("~~A~BA")},   // 94 + 34
  };
  for (const auto& c : cases) EXPECT_EQ(encodeWhole(kRepeat, Bytes(c.run, 'A')), c.encoded) << c.run;
}

// The encoder looks no further than the record in hand. Seen together the six A would be "~&A";
// split by the record boundary they become two counts of three.
TEST(Encoding, RunsStopAtTheEndOfARecord) {
  const Bytes file = concat(Bytes(125, 'x'), Bytes(6, 'A'));  // 3 A in each record
  Bytes all;
  for (const Bytes& f : encodeFile(kRepeat, 80, file)) all = concat(all, f);
  EXPECT_EQ(all, bytes("~~x~?x~#A~#A"));  // 125 = 94 + 31
}

// The encoder takes eight bytes at once where none equals the next and the
// room is far: a run starting at any place among them, or just after them,
// must still go out as a count, and a pair as two bytes.
TEST(Encoding, RunsAtEveryPlaceOfABatch) {
  const Bytes letters = bytes("abcdefghijklmnopqrstuvwxyz");
  // Going up to 18 puts the run at each place of two batches of eight and a little beyond them.
  for (std::size_t before = 0; before <= 18; ++before) {
    const Bytes head(letters.begin(), letters.begin() + static_cast<std::ptrdiff_t>(before));
    // Digits after the run and differing letters before it keep any other run from forming, so
    // only the inserted one can change the output.
    const Bytes tail = bytes("0123456789");
    const struct {
      Bytes run;
      Bytes encoded;
    } runs[] = {
        {bytes("AAA"), bytes("~#A")},
        {bytes("\r\r\r\r"), bytes("~$#M")},
        {bytes("~~~"), bytes("~##~")},
        {bytes("AA"), bytes("AA")},
        {bytes("\x01\x01"), bytes("#A#A")},
    };
    for (const auto& r : runs) {
      EXPECT_EQ(encodeWhole(kRepeat, concat(concat(head, r.run), tail)), concat(concat(head, r.encoded), tail))
          << before << " letters before " << r.encoded.size() << " characters";
    }
  }
}

// Whatever the bytes take, the field takes them while it holds fewer than
// `room` characters, near the room and far from it.
TEST(Encoding, RoomIsReachedAsByteByByteAtEveryRoom) {
  // Under kAll a letter takes one character, a low control two, and a high control three, as in
  // "&#A". The 120 bytes make 240 characters, far more than the largest room tried, so the field
  // must fill before the source ends.
  Bytes source;  // one, two and three characters in turn, no two bytes alike
  for (int i = 0; i < 40; ++i) {
    source.push_back(static_cast<std::uint8_t>('a' + i % 26));
    source.push_back(static_cast<std::uint8_t>(1 + i % 26));
    source.push_back(static_cast<std::uint8_t>(0x81 + i % 26));
  }
  for (std::size_t room = 1; room <= 60; ++room) {
    // Works out the expected stop independently of the encoder. For room 4 the lengths go 1, 3, 6:
    // the third byte starts at 3, below the room, and finishes two past it.
    std::size_t length = 0;
    std::size_t taken = 0;
    while (length < room) length += 1 + taken++ % 3;
    EncodedField field;
    std::size_t pos = 0;
    EXPECT_TRUE(encodeData(kAll, room, source, pos, field)) << room;
    EXPECT_EQ(pos, taken) << room;
    EXPECT_EQ(field.length, length) << room;
  }
}

TEST(Encoding, RoomIsTestedBeforeEachByte) {
  EncodedField field;
  std::size_t pos = 0;
  const Bytes source = bytes("A\x01ZZ");
  // After 'A' the field holds one character, still below 2, so the control byte goes in whole. At
  // three characters encoding stops, with the two Z left for a later field.
  EXPECT_TRUE(encodeData(kRepeat, 2, source, pos, field));
  EXPECT_EQ(Bytes(field.view().begin(), field.view().end()), bytes("A#A"));  // one past the room
  EXPECT_EQ(pos, 2u);
}

// A pair goes out as two single bytes with the room tested between them. The first A fills the
// room of 2, and the second must neither be lost nor sent twice.
TEST(Encoding, PairSplitByTheRoomResumesAsASingleByte) {
  const std::vector<Bytes> fields = encodeFile(kRepeat, 2, bytes("BAA"));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], bytes("BA"));
  EXPECT_EQ(fields[1], bytes("A"));
}

// The longest form has five characters: repeat prefix, count, 8-bit prefix, control prefix and the
// character. Begun at room - 1 it ends at room + 4. Making many bytes 0x8D produces runs that take
// this form.
TEST(Encoding, FieldsFillTheRoomAndOverrunByAtMostFour) {
  std::mt19937 rng(3);
  Bytes file(30000);
  for (auto& b : file) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0x8D : rng());
  // Long-packet rooms too, up to and past the largest field.
  for (std::size_t room : {1, 8, 71, 87, 92, 200, 9015, 9100}) {
    // A room above kMaxRoom counts as kMaxRoom, so both bounds are measured from the smaller of
    // the two.
    const std::size_t effective = std::min(room, EncodedField::kMaxRoom);
    const auto fields = encodeFile(kAll, room, file);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      ASSERT_LE(fields[i].size(), effective + 4u) << int(room);
      // The last field is exempt, since the file may end before the room is reached.
      if (i + 1 < fields.size()) {
        ASSERT_GE(fields[i].size(), effective) << int(room);
      }
    }
    EXPECT_EQ(decodeFile(kAll, fields), file) << int(room);
  }
}

// The first request for a record already fails, so the encoder returns 0 and no field is
// collected.
TEST(Encoding, EmptyFileGivesNoField) { EXPECT_TRUE(encodeFile(kAll, 73, Bytes{}).empty()); }

TEST(Encoding, EightBitPrefixingLeavesNoHighBitOnTheLine) {
  for (const Bytes& f : encodeFile(kAll, 73, allByteValues())) {
    for (std::uint8_t c : f) EXPECT_LT(c, 0x80);
  }
}

struct RoundTripCase {
  const char* what;
  Bytes file;
};

std::vector<RoundTripCase> roundTripCases() {
  std::mt19937 rng(11);
  Bytes random(5000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  Bytes runs;
  for (std::size_t len : {1, 2, 3, 4, 94, 95, 96, 127, 128, 129, 300}) {
    // The byte's value follows the length, so the runs also cover control characters (1 to 4), DEL
    // (127) and high bytes (128 and 129). 300 does not fit a byte and wraps to 44, a comma.
    runs = concat(runs, Bytes(len, static_cast<std::uint8_t>(len)));
    runs = concat(runs, Bytes(len, '~'));
  }
  return {
      {"all byte values", allByteValues()},
      {"all byte values twice over", concat(allByteValues(), allByteValues())},
      {"prefix characters", bytes("##&&~~~#&~~&##~#~&\xA3\xA6\xFE\xFE\xFE")},
      {"control characters", bytes("\r\n\r\n\x1A\x00\x01\x1F\x7F\x7F\x7F")},
      {"runs of many lengths, crossing records", runs},
      {"random binary", random},
      {"one byte", bytes("z")},
      {"129 bytes", Bytes(129, 'q')},
  };
}

TEST(Codec, FileRoundTrips) {
  // The last set uses other prefix characters, under which '#' and '&' must pass as plain data
  // while '!' and '`' need quoting.
  for (const auto& params : {kPlain, kRepeat, kEightBit, kAll, CodecParams{'!', '`', '~'}}) {
    for (const auto& c : roundTripCases()) {
      for (std::uint8_t room : {8, 73, 87}) {
        EXPECT_EQ(decodeFile(params, encodeFile(params, room, c.file)), c.file)
            << c.what << ", room " << int(room) << ", prefixes " << params.quote << " " << int(params.eightBitPrefix)
            << " " << int(params.repeatPrefix);
      }
    }
  }
}

TEST(Decoding, CountsOfZeroAndOneStoreOnce) {
  // A space is 32 and so a count of 0, '!' is 33 and so a count of 1; each still stores its
  // character once.
  EXPECT_EQ(decodeText(kRepeat, bytes("~ A~!B")), bytes("AB"));
}

// Flipping bit 6 leaves bit 7 alone, so 0xCD becomes 0x8D. A quoted prefix character in force
// stands for itself, also with bit 7 set, which is why 0xA3 stays as it is. With '~' not in force,
// "#~" is 126 ^ 64 = 62, '>'.
TEST(Decoding, QuotedCharactersWithBitSeven) {
  EXPECT_EQ(decodeText(kPlain, bytes("#\xCD#\xA3")), bytes("\x8D\xA3"));
  EXPECT_EQ(decodeText(kEightBit, bytes("&A&#M#&")), bytes("\xC1\x8D&"));
  EXPECT_EQ(decodeText(kPlain, bytes("#~")), bytes(">"));  // no repeat prefix in force: an ordinary quoted character
}

TEST(Decoding, PrefixCutOffByTheEndOfTheFieldYieldsNothing) {
  const struct {
    const char* what;
    Bytes field;
    Bytes decoded;
  } cases[] = {
      {"control prefix", bytes("AB#"), bytes("AB")},
      {"8-bit prefix", bytes("AB&"), bytes("AB")},
      {"8-bit and control prefix", bytes("AB&#"), bytes("AB")},
      {"repeat prefix", bytes("AB~"), bytes("AB")},
      {"repeat prefix and count", bytes("AB~%"), bytes("AB")},
      {"repeat, count, 8-bit prefix", bytes("AB~%&"), bytes("AB")},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeText(kAll, c.field), c.decoded) << c.what;
}

TEST(Decoding, TextThatWouldPassOneHundredTwentyEightBytesIsEmpty) {
  bool overflowed = false;
  EXPECT_EQ(decodeText(kRepeat, bytes("~~A~BA"), &overflowed).size(), 128u);  // exactly 128
  EXPECT_FALSE(overflowed);
  // One byte too many, 129, discards the whole text and does not merely cut it at 128.
  EXPECT_TRUE(decodeText(kRepeat, bytes("~~A~BAB"), &overflowed).empty());
  EXPECT_TRUE(overflowed);
  // The literal is in two pieces because a hex escape takes every hex digit that follows: joined,
  // the last A would become part of the escape.
  EXPECT_TRUE(decodeText(kRepeat, bytes("A~\x1F" "A"), &overflowed).empty());  // a control count wraps to 255
  EXPECT_TRUE(overflowed);
}

TEST(Decoding, FailedRecordWriteStopsTheField) {
  RecordBuffer record;
  record.resetForReceiving();
  int writes = 0;
  auto failingWrite = [&](RecordBuffer&) {
    ++writes;
    return false;
  };
  RecordSink sink(record, failingWrite);
  // The first 94 bytes and 34 of the second run fill the record; the write then fails, and
  // decoding must stop without trying it again. The remaining 60 bytes are not stored.
  EXPECT_FALSE(decodeData(kRepeat, bytes("~~A~~A"), sink));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(record.bufCount, 0);
}

// The file's decoding looks at eight characters at once and decodes the
// first prefix among them, or the eighth; the last characters of a field go
// one at a time. Prefixes at each place in a word, a pair split across two
// words, prefixes the field ends inside, counts of prefixes and long runs
// between plain characters must all decode as their forms say.
TEST(Decoding, PrefixesAtEveryPlaceOfAWordAndAtTheFieldsEnd) {
  // Added after some cases so that at least seven more plain characters follow the prefix, keeping
  // it away from the end of the field.
  const Bytes seven = bytes("abcdefg");
  const struct {
    const char* what;
    CodecParams params;
    Bytes field;
    Bytes decoded;
  } cases[] = {
      {"control pair first in the word", kRepeat, bytes("#Mbcdefghij"), bytes("\rbcdefghij")},
      {"control pair across two words", kRepeat, bytes("abcdefg#Mhij"), bytes("abcdefg\rhij")},
      {"control pair last in the field", kRepeat, bytes("abcdefghi#M"), bytes("abcdefghi\r")},
      {"control pair ending the word, field ends", kRepeat, bytes("abcdefg#M"), bytes("abcdefg\r")},
      {"quoted control prefix then a pair", kRepeat, bytes("abcdef###Mxyz"), bytes("abcdef#\rxyz")},
      {"pairs back to back", kRepeat, bytes("#M#J#@#?#~##abc"), Bytes{'\r', '\n', 0, 0x7F, '~', '#', 'a', 'b', 'c'}},
      {"high bit kept through the prefix", kRepeat, bytes("abcdefg#\xCD#\xA3#\xFExy"),
       bytes("abcdefg\x8D\xA3\xFExy")},
      {"control prefix the field ends inside", kRepeat, bytes("abcdefghijklmno#"), bytes("abcdefghijklmno")},
      {"control prefix ending the field after a word", kRepeat, bytes("abcdefgh#"), bytes("abcdefgh")},
      {"repeat prefix the field ends inside", kRepeat, bytes("abcdefghijk~"), bytes("abcdefghijk")},
      {"repeat count the field ends inside", kRepeat, bytes("abcdefghijk~%"), bytes("abcdefghijk")},
      {"repeat, count, control prefix cut off", kRepeat, bytes("abcdefghijk~%#"), bytes("abcdefghijk")},
      {"repeat across two words", kRepeat, bytes("abcdefg~%Axyz"), bytes("abcdefgAAAAAxyz")},
      {"repeat of a control character", kRepeat, bytes("abcdefg~$#Mxyzuvwt"), bytes("abcdefg\r\r\r\rxyzuvwt")},
      {"repeat of the quoted control prefix", kRepeat, bytes("ab~$##cdefghij"), bytes("ab####cdefghij")},
      {"repeat of the quoted repeat prefix", kRepeat, bytes("ab~$#~cdefghij"), bytes("ab~~~~cdefghij")},
      {"repeat counted by the repeat prefix", kRepeat, concat(bytes("ab~~cdefghij"), seven),
       concat(concat(bytes("ab"), Bytes(94, 'c')), concat(bytes("defghij"), seven))},
      {"count wraps to 255, across records", kRepeat, concat(bytes("ab~\x1FZ"), seven),
       concat(concat(bytes("ab"), Bytes(255, 'Z')), seven)},
      {"counts of zero and one", kRepeat, bytes("abcdefg~ A~!Bxyzuvwt"), bytes("abcdefgABxyzuvwt")},
      {"8-bit prefix in a word", kAll, bytes("abc&Adefghij"), bytes("abc\xC1" "defghij")},
      {"8-bit and control prefix", kAll, bytes("abcdefg&#Mhijklmno"), bytes("abcdefg\x8Dhijklmno")},
      {"8-bit prefix, quoted repeat prefix", kAll, bytes("abcdefg&#~hijklmno"), bytes("abcdefg\xFEhijklmno")},
      {"8-bit prefix the field ends inside", kAll, bytes("abcdefghijk&"), bytes("abcdefghijk")},
      {"8-bit and control prefix cut off", kAll, bytes("abcdefghijk&#"), bytes("abcdefghijk")},
      {"repeat of an 8-bit control character", kAll, bytes("abcdefg~$&#Mhijklmno"),
       bytes("abcdefg\x8D\x8D\x8D\x8Dhijklmno")},
      {"8-bit prefix as a character without 8-bit prefixing", kRepeat, bytes("abcdefg&hijklmno"),
       bytes("abcdefg&hijklmno")},
      {"the other prefixes quoted, none in force", kPlain, bytes("abcdefg#~#&~&hij"), bytes("abcdefg>f~&hij")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeFile(c.params, {c.field}), c.decoded) << c.what;
    // The same field is also decoded without the run shortcut. If only the file result differs,
    // the fault lies in the file sink's path; if both differ, in the shared decoding or the
    // expected form.
    ByteAtATimeSink reference;
    EXPECT_TRUE(decodeData(c.params, c.field, reference));
    EXPECT_EQ(reference.bytes, c.decoded) << c.what;
  }
}

TEST(Decoding, RandomFieldsNeverOverrun) {
  std::mt19937 rng(5);
  // Besides the prefixes this holds characters that serve as counts: space, '!' and '"' for 0, 1
  // and 2, and 0x1F, which wraps to 255. Most random fields thus contain counts, cut-off prefixes
  // or both.
  const Bytes alphabet = bytes("#&~ !\"A\x1F\x7F\xFF\xA3\x01\r");
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes field(rng() % 96);
    for (auto& c : field) c = alphabet[rng() % alphabet.size()];
    bool overflowed = false;
    const Bytes text = decodeText(kAll, field, &overflowed);
    ASSERT_LE(text.size(), 128u);
    const Bytes file = decodeFile(kAll, {field});
    // An overflowed text is empty, while the file decoding has no such limit and goes on into
    // further records, so the two can be compared only without overflow.
    if (!overflowed) {
      ASSERT_EQ(file, text);
    }
  }
}

// Position 120 with a count of 128 would reach 248, past the 128-byte record, so just the 8 bytes
// up to its end may be given. A position of 200 is already outside and must give nothing, not a
// wrapped length.
TEST(RecordBuffer, ContradictoryCountersStayInsideTheRecord) {
  RecordBuffer record;
  record.bufPos = 120;
  record.bufCount = 128;
  EXPECT_EQ(record.unsent().size(), 8u);
  record.bufPos = 200;
  EXPECT_TRUE(record.unsent().empty());
}

}  // namespace
}  // namespace varlin

namespace varlin {
namespace {

// The file's sink takes runs of characters that stand for themselves in one
// step: whatever the field holds (prefixes at its end, prefixed prefixes,
// counts of every value), it must store what the byte-at-a-time decoding
// gives, across the record boundaries.
TEST(Decoding, RunsGoToTheFileAsTheyDecodeByteAtATime) {
  // The fixed seed gives the same fields on each run, so a failing round number can be reproduced.
  std::mt19937 rng(11);
  const CodecParams setups[] = {kPlain, kRepeat, kEightBit, kAll};
  // Mostly plain letters, with the prefixes and control characters mixed in.
  const Bytes alphabet = bytes("abcdefghij#~&\r !\xC1\xA3");
  for (const CodecParams& params : setups) {
    for (int round = 0; round < 200; ++round) {
      Bytes field(rng() % 400);
      // About one character in four is drawn from all 256 values, so a repeat prefix can be
      // followed by any count; the rest come mostly from plain letters, which form the runs the
      // file sink takes in one step.
      for (auto& c : field) c = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng()) : alphabet[rng() % alphabet.size()];
      ByteAtATimeSink reference;
      // Must be true for any field: this sink never refuses a byte, and a prefix cut off by the
      // field's end is dropped without being a failure.
      const bool whole = decodeData(params, field, reference);
      ASSERT_TRUE(whole);
      EXPECT_EQ(decodeFile(params, {field}), reference.bytes) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace varlin
