// The file side of transfers: files sent through the encoder and received
// back through the decoder, batches, the endings of incoming files, name
// clashes, symlinks, files that change while they are sent, and the
// failures of reading and writing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "protocol/drive_files.h"
#include "protocol/file_receiver.h"
#include "protocol/file_sender.h"
#include "support/session.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytes;
using testing::ScratchDir;

// A name that does not convert is recorded as a failure but does not stop the test, so a blank FCB
// name stands in to keep the return value valid. Drive 0 finds the files the tests write in the
// scratch directory itself.
ShortFileName nameOf(std::string_view dosName, std::uint8_t drive = 0) {
  const auto fcb = Disk::toFcbName(dosName);
  EXPECT_TRUE(fcb) << dosName;
  return shortNameOf(drive, fcb.value_or(FcbName{}));
}

// A file that cannot be opened reads as empty, just like a file with no bytes in it.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is truncated. The stream is a temporary, so it is closed, and the bytes handed
// to the system, before the next statement runs.
void writeFile(const fs::path& path, const Bytes& contents) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(contents.data()), contents.size());
}

// This is a view and not a copy: the text must outlive the span, which is why longer strings are
// held in a named variable by the caller.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The sending and receiving sides of one transfer, joined by a vector of fields instead of a line.
// Drive A is the scratch directory and drive B a directory inside it, so a file can be sent from
// one and received on the other without the two names meeting.
struct Files {
  Files() {
    fs::create_directory(dir.path() / "B");
    pc.disk.mapDrive('B', dir.path() / "B");
    packet.maxDataLen = 90;
    // The tests read fixed rows of this screen, labels included, so it has to be drawn before a
    // transfer writes to it.
    screen.drawTransferScreen();
  }

  fs::path driveA() const { return dir.path(); }
  fs::path driveB() const { return dir.path() / "B"; }
  std::string row(int r) const { return pc.video.rowText(r); }

  // Every field of the file, as the send machine fetches them.
  std::vector<Bytes> sendFields(std::string_view name) {
    // Runs the open and the whole read in one go. A test that has to change the file between the
    // two drives the sender itself. The loop ends on a failure as well as at end of file, so a
    // broken read cannot hang the test.
    std::vector<Bytes> fields;
    EXPECT_TRUE(sender.findFirstFile(nameOf(name)));
    EXPECT_TRUE(sender.openForSending());
    for (;;) {
      const FileSender::Field got = sender.encodeFromFile();
      EXPECT_NE(got, FileSender::Field::Failed);
      if (got != FileSender::Field::Data) break;
      const auto view = sender.encodedField().view();
      // Copied out, because the next pass of the loop encodes another field.
      fields.emplace_back(view.begin(), view.end());
    }
    sender.closeFile();
    return fields;
  }

  // The fields received as a file on B: under the name the header carries.
  bool receive(std::string_view headerName, const std::vector<Bytes>& fields) {
    // Both are needed to place the file: driveGiven says that a drive was named, and 2 is B. A
    // test that wants another drive has to call openIncomingFile directly, since these lines would
    // overwrite its choice.
    transfer.driveGiven = 1;
    receiver.workingName.drive = 2;
    if (!receiver.openIncomingFile(bytesOf(headerName))) return false;
    // Comes after the open and before the first field, so that decoding starts with an empty
    // record.
    receiver.resetFileBuffer();
    for (const Bytes& field : fields)
      if (!receiver.decodeToFile(field)) return false;
    // The file is still open here. The caller settles it, with finishIncomingFile or
    // closeAfterFailure, and until then the data may be partly in buffers and not under the final
    // name.
    return true;
  }

  // Fields that decode to `contents`.
  std::vector<Bytes> fieldsOf(const Bytes& contents) {
    // Goes through the real encoder, so the quoting and repeat settings must be in place before
    // this call. It also leaves the sender's progress counters as they stood at the end of the
    // file.
    writeFile(driveA() / "SOURCE.DAT", contents);
    return sendFields("SOURCE.DAT");
  }

  // The order of these members matters: the disk and the printer take their paths from the
  // directory, and the sender and receiver are built from the members above them. Destruction runs
  // the other way, so the directory goes last.
  ScratchDir dir;
  ScriptedFrontend frontend;
  Pc pc{frontend, Disk(dir.path()), false};
  GlobalFlags flags;
  TransferFlags transfer;
  PacketState packet;
  LinkParams link;
  std::vector<std::string> errorPackets;
  // The lambda holds this, so a Files object must stay where it was built. Helpers that make
  // fields in a temporary Files return only the vector.
  ErrorPacketSender recordError = [this](std::string_view text) { errorPackets.emplace_back(text); };
  Printer printer{(dir.path() / "printer.out").string()};
  TransferScreen screen{pc, flags, transfer};
  // Sender and receiver are given the same transfer, packet and link objects, so a codec set once
  // by a test holds for both directions.
  FileSender sender{pc.disk, transfer, packet, link, screen, recordError};
  FileReceiver receiver{pc.disk, flags, transfer, packet, link, screen, printer, recordError};
};

// A file of `size` zero bytes that takes no room on the disk.
bool makeSparseFile(const fs::path& path, std::uint64_t size) {
  // Extending an empty file with ftruncate leaves a hole that reads as zeros, so files of several
  // gigabytes can be made at once.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  return sized;
}

Bytes allByteValues() {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  return all;
}

Bytes randomBytes(std::size_t n) {
  // The seed is fixed, so a second call with the same size gives the same bytes, and a shorter
  // result is the start of a longer one. Tests rely on this when they call it again for the
  // expected contents.
  std::mt19937 random(12345);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

// Each codec is tried with each file in a fresh fixture. The sizes lie on both sides of the
// 128-byte record, and the runs are placed so that repeats cross from one record into the next.
TEST(FileTransfer, FilesComeBackByteForByte) {
  const struct {
    const char* what;
    Bytes contents;
  } files[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"127 bytes", randomBytes(127)},
      {"one record", randomBytes(128)},
      {"one record and a byte", randomBytes(129)},
      {"all byte values", allByteValues()},
      {"runs of 95 and 2, crossing records", test::concat(test::concat(Bytes(95, 'A'), Bytes(2, 'B')), Bytes(300, '~'))},
      {"several kilobytes", randomBytes(5000)},
  };
  // A quote of 'Y' leaves bytes above 0x7F as they are, while '&' is itself the prefix for them. A
  // repeat prefix of 0 turns repeat counts off.
  const struct {
    const char* what;
    std::uint8_t eightBitQuote;
    std::uint8_t repeatPrefix;
  } codecs[] = {{"plain", 'Y', 0}, {"repeat counts", 'Y', '~'}, {"8-bit and repeat prefixes", '&', '~'}};

  for (const auto& codec : codecs) {
    for (const auto& file : files) {
      Files f;
      f.link.eightBitQuote = codec.eightBitQuote;
      f.packet.repeatPrefix = codec.repeatPrefix;
      const std::vector<Bytes> fields = f.fieldsOf(file.contents);
      // An empty file gives no field at all, rather than one empty field.
      EXPECT_EQ(fields.empty(), file.contents.empty()) << file.what << ", " << codec.what;
      for (const Bytes& field : fields) {
        // A field may run past maxDataLen by up to four bytes, so a buffer for it needs that much
        // to spare.
        EXPECT_LE(field.size(), f.packet.maxDataLen + 4u) << file.what;
        if (codec.eightBitQuote == '&') {
          // With the 8-bit prefix in use no byte may keep its high bit, or the data would not pass
          // a 7-bit line.
          for (std::uint8_t c : field) EXPECT_LT(c, 0x80) << file.what;
        }
      }
      // Records are counted while more than one record is left.
      const std::uint64_t counted = file.contents.empty() ? 0 : (file.contents.size() - 1) / 128 * 128;
      // For 129 bytes this is 128 / 128 * 128 = 128, but for exactly 128 bytes it is 127 / 128 *
      // 128 = 0: the last record is left out even when it is full.
      EXPECT_EQ(f.sender.progress.bytesDone, counted) << file.what;

      ASSERT_TRUE(f.receive("copy.dat", fields)) << file.what << ", " << codec.what;
      ASSERT_TRUE(f.receiver.finishIncomingFile(false));
      EXPECT_EQ(readFile(f.driveB() / "COPY.DAT"), file.contents) << file.what << ", " << codec.what;
      EXPECT_TRUE(f.errorPackets.empty());
    }
  }
}

// Each file holds its own host name as its contents, so the data shows which file was really
// opened.
TEST(FileTransfer, BatchGoesInNameOrderAndStopsAtABatchInterrupt) {
  for (const bool interrupted : {false, true}) {
    Files f;
    for (const char* name : {"c.txt", "A.TXT", "b.txt", "D.DAT"}) writeFile(f.driveA() / name, bytes(name));
    fs::create_directory(f.driveA() / "E.TXT");
    f.transfer.wildcard = 0xFF;
    // The pattern takes one-letter names with the extension TXT. D.DAT falls out by its extension,
    // and E.TXT because it is a directory.
    ASSERT_TRUE(f.sender.findFirstFile(nameOf("?.TXT")));
    std::vector<std::string> sent = {dosName(f.sender.workingName)};
    ASSERT_TRUE(f.sender.openForSending());
    // Set while the first file is open, so that file still counts as sent and the next request for
    // a file ends the batch.
    if (interrupted) f.transfer.interruptRequest = 'Z';
    FileSender::NextFile next;
    while ((next = f.sender.nextBatchFile()) == FileSender::NextFile::Opened) {
      sent.push_back(dosName(f.sender.workingName));
      // One field is enough, as five characters fit well within the limit of 90.
      ASSERT_EQ(f.sender.encodeFromFile(), FileSender::Field::Data);
      const auto field = f.sender.encodedField().view();
      // The working name is in upper case while the contents have the case used on the host, so
      // B.TXT must hold b.txt.
      EXPECT_EQ(Bytes(field.begin(), field.end()), bytes(sent.back() == "B.TXT" ? "b.txt" : "c.txt"));
    }
    EXPECT_EQ(next, FileSender::NextFile::NoMore);
    // The end of the batch clears the wildcard mark, whether the names ran out or the batch was
    // interrupted.
    EXPECT_EQ(f.transfer.wildcard, 0);
    const std::vector<std::string> expected =
        interrupted ? std::vector<std::string>{"A.TXT"} : std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"};
    EXPECT_EQ(sent, expected);
  }
}

// A name that only a directory bears counts as no match, the same as a name that is not there.
TEST(FileTransfer, NothingToSend) {
  Files f;
  EXPECT_FALSE(f.sender.findFirstFile(nameOf("NONE.TXT")));
  fs::create_directory(f.driveA() / "DIR.TXT");
  EXPECT_FALSE(f.sender.findFirstFile(nameOf("DIR.TXT")));
}

// The mark is added exactly once, whatever the fill of the last record: 256 bytes leave no partial
// record to put it in, 127 bytes and the mark make a full one, and an empty file becomes a single
// 0x1A.
TEST(FileTransfer, EndOfFileSettings) {
  const struct {
    bool ctrlZ;
    std::size_t received;
  } cases[] = {{true, 256}, {true, 0}, {true, 127}, {false, 0}, {false, 128}, {false, 300}};
  for (const auto& c : cases) {
    Files f;
    f.flags.eofCtrlZ = c.ctrlZ;
    const Bytes contents = randomBytes(c.received);
    const auto fields = f.fieldsOf(contents);
    ASSERT_TRUE(f.receive("end.dat", fields));
    ASSERT_TRUE(f.receiver.finishIncomingFile(false));
    Bytes expected = contents;
    if (c.ctrlZ) expected.push_back(0x1A);
    EXPECT_EQ(readFile(f.driveB() / "END.DAT"), expected) << c.received << (c.ctrlZ ? " CTRL-Z" : " NOCTRL-Z");
  }
}

TEST(FileTransfer, IncompleteFilesDiscardedOrKept) {
  // Called on the spot, so the fixture that encoded the data is gone before the tests below start
  // and only the fields remain.
  const auto fieldsFor300 = [] {
    Files f;
    return f.fieldsOf(randomBytes(300));
  }();
  // A file cut short by the sender is deleted whatever SET INCOMPLETE says:
  // the receive machine only asks for discarding under DISCARD.
  {
    Files f;
    f.flags.discardIncomplete = 0;
    ASSERT_TRUE(f.receive("cut.dat", fieldsFor300));
    // The argument alone decides here: true deletes the file even though the flag set above says
    // to keep it.
    ASSERT_TRUE(f.receiver.finishIncomingFile(true));
    EXPECT_FALSE(fs::exists(f.driveB() / "CUT.DAT"));
    // Also shows that the name the file had while it was being received is gone.
    EXPECT_TRUE(fs::is_empty(f.driveB()));
  }
  // A transfer that fails with the file open: DISCARD deletes it, KEEP keeps
  // every byte that came, the last part of a record too.
  for (const bool discard : {true, false}) {
    Files f;
    f.flags.discardIncomplete = discard;
    ASSERT_TRUE(f.receive("cut.dat", fieldsFor300));
    // Unlike finishIncomingFile this takes no argument and goes by the discardIncomplete flag
    // itself.
    f.receiver.closeAfterFailure();
    EXPECT_FALSE(f.receiver.fileOpen());
    EXPECT_EQ(fs::exists(f.driveB() / "CUT.DAT"), !discard);
    if (!discard) {
      // 300 bytes are two records and 44 bytes, so the partial record must be written out as well.
      EXPECT_EQ(readFile(f.driveB() / "CUT.DAT"), randomBytes(300));
    }
    EXPECT_TRUE(f.errorPackets.empty());
  }
}

// Under SET INCOMPLETE KEEP a failed transfer leaves exactly the bytes that
// were stored, however they fall into records.
TEST(FileTransfer, KeptIncompleteFilesHoldEveryByteThatCame) {
  // Less than a record, one byte short of it, exactly one, one byte over, and 30 records with 110
  // bytes more.
  for (const std::size_t size : {11u, 127u, 128u, 129u, 3950u}) {
    SCOPED_TRACE(size);
    Files f;
    f.flags.discardIncomplete = 0;
    f.flags.eofCtrlZ = 1;  // an incomplete file gets no end mark
    const Bytes contents = randomBytes(size);
    ASSERT_TRUE(f.receive("cut.dat", f.fieldsOf(contents)));
    f.receiver.closeAfterFailure();
    EXPECT_EQ(readFile(f.driveB() / "CUT.DAT"), contents);
  }
}

// A file being received stands under a name of its own beside its final
// one, which no listing of the program shows; only a file that came whole
// takes the final name, so a failed transfer leaves an existing file as it
// was (under DISCARD) and a transfer cut off by SIGKILL leaves nothing that
// looks like a whole file.
TEST(FileTransfer, AnExistingFileIsReplacedOnlyWhenTheNewOneIsSettled) {
  const Bytes old = bytes("the old contents");
  const Bytes received = randomBytes(300);
  const auto fields = [&] {
    Files f;
    return f.fieldsOf(received);
  }();
  // Under KEEP a failed transfer does replace an existing file with what came. Only DISCARD brings
  // the old contents through a failure.
  const struct {
    const char* what;
    bool existing;
    bool discard;
    bool completes;
    std::optional<Bytes> after;  // FOO.TXT at the end; nothing: no such file
  } cases[] = {
      {"failed, DISCARD", true, true, false, old},
      {"failed, KEEP", true, false, false, received},
      {"completed", true, true, true, received},
      {"failed, DISCARD, no file before", false, true, false, std::nullopt},
      {"failed, KEEP, no file before", false, false, false, received},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Files f;
    // With the warning on, the clash would be solved by renaming and FOO.TXT would not be replaced
    // at all.
    f.flags.fileWarning = 0;
    f.flags.discardIncomplete = c.discard;
    if (c.existing) writeFile(f.driveB() / "FOO.TXT", old);
    // All the data has been decoded at this point but the file is not settled, which is the state
    // the next checks look at.
    ASSERT_TRUE(f.receive("foo.txt", fields));

    // Halfway: the final name is as it was, and a listing shows only that.
    if (c.existing) {
      EXPECT_EQ(readFile(f.driveB() / "FOO.TXT"), old);
    } else {
      EXPECT_FALSE(fs::exists(f.driveB() / "FOO.TXT"));
    }
    FcbName everything;
    // A question mark in every position matches any name, so the search returns whatever the
    // program is willing to list on B.
    everything.fill('?');
    EXPECT_EQ(f.pc.disk.search(2, everything).size(), c.existing ? 1u : 0u);

    if (c.completes) {
      ASSERT_TRUE(f.receiver.finishIncomingFile(false));
    } else {
      f.receiver.closeAfterFailure();
    }
    if (c.after) {
      EXPECT_EQ(readFile(f.driveB() / "FOO.TXT"), *c.after);
    } else {
      EXPECT_FALSE(fs::exists(f.driveB() / "FOO.TXT"));
    }
    // Nothing else is left in the directory, hidden or not.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(f.driveB())) entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, c.after ? std::vector<std::string>{"FOO.TXT"} : std::vector<std::string>{});
  }
}

// SIGTERM or SIGHUP during a transfer leaves through exitSequence: the
// file being received keeps every byte that came (they wait in a block
// buffer and the record), or goes under DISCARD.
TEST(FileTransfer, TheWayOutOnASignalEndsTheFileBeingReceived) {
  const std::string letters(300, 'q');
  for (const bool discard : {true, false}) {
    SCOPED_TRACE(discard ? "discard" : "keep");
    testing::Session s;
    s.program.flags.discardIncomplete = discard;
    ASSERT_TRUE(s.program.receiver.openIncomingFile(bytesOf("cut.dat")));
    s.program.receiver.resetFileBuffer();
    // The letters skip the encoder: a plain q needs no prefix, so the text is already in its
    // encoded form.
    ASSERT_TRUE(s.program.receiver.decodeToFile(bytesOf(letters)));
    s.program.exitSequence();
    EXPECT_FALSE(s.program.receiver.fileOpen());
    EXPECT_EQ(fs::exists(s.dir.path() / "CUT.DAT"), !discard);
    if (!discard) {
      EXPECT_EQ(readFile(s.dir.path() / "CUT.DAT"), bytes(letters));
    }
  }
}

TEST(FileTransfer, WarningRenamesOnANameClash) {
  Files f;
  writeFile(f.driveB() / "FOO.TXT", bytes("first"));
  // Lower case on purpose: as an 8.3 name it is the same as FO&.TXT, so the first candidate is
  // taken.
  writeFile(f.driveB() / "fo&.txt", bytes("second"));
  ASSERT_TRUE(f.receive("foo.txt", f.fieldsOf(bytes("third"))));
  ASSERT_TRUE(f.receiver.finishIncomingFile(false));
  // Characters are replaced from the end of the name: FOO gives FO&, which is taken, and then F&&,
  // which is free.
  EXPECT_EQ(f.receiver.createdName(), "F&&.TXT");
  EXPECT_EQ(readFile(f.driveB() / "F&&.TXT"), bytes("third"));
  EXPECT_EQ(readFile(f.driveB() / "FOO.TXT"), bytes("first"));
  EXPECT_EQ(readFile(f.driveB() / "fo&.txt"), bytes("second"));
  // The warning shows the name in its padded form, eight columns for the name followed by the
  // extension without a dot.
  EXPECT_EQ(f.row(11), "        Last warning: Renaming file to F&&     TXT");
}

TEST(FileTransfer, WarningGivesUpWhenEveryNameIsTaken) {
  for (const bool remote : {false, true}) {
    Files f;
    f.flags.remoteMode = remote;
    writeFile(f.driveB() / "A.TXT", bytes("a"));
    // A one-letter name has just this one candidate, so nothing is left to try once it is taken.
    writeFile(f.driveB() / "&.TXT", bytes("b"));
    EXPECT_FALSE(f.receive("a.txt", {}));
    EXPECT_EQ(f.errorPackets, std::vector<std::string>{"Unable to rename file"});
    // Remote mode keeps the message off the screen, but the error packet goes to the other side in
    // both modes.
    EXPECT_EQ(f.row(10), remote ? "          Last error: None" : "          Last error: Unable to rename file");
    EXPECT_FALSE(f.receiver.fileOpen());
  }
}

// One 8.3 name stands for every case of it on the host; the file received
// replaces only the entry whose name it is stored under.
TEST(FileTransfer, WithoutWarningOnlyTheFileOfTheStoredNameIsReplaced) {
  const struct {
    const char* what;
    std::vector<std::string> before;
  } cases[] = {
      {"none", {}},
      {"the stored name", {"FOO.TXT"}},
      {"another case only", {"foo.txt"}},
      {"every case", {"foo.txt", "Foo.txt", "fOO.tXT", "FOO.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Files f;
    f.flags.fileWarning = 0;
    for (const std::string& name : c.before) writeFile(f.driveB() / name, bytes("old " + name));
    ASSERT_TRUE(f.receive("foo.txt", f.fieldsOf(bytes("new"))));
    ASSERT_TRUE(f.receiver.finishIncomingFile(false));
    EXPECT_EQ(readFile(f.driveB() / "FOO.TXT"), bytes("new"));
    std::size_t others = 0;
    for (const std::string& name : c.before) {
      if (name == "FOO.TXT") continue;
      EXPECT_EQ(readFile(f.driveB() / name), bytes("old " + name));
      ++others;
    }
    // The count rules out leftovers: with all four spellings there before, three stay untouched
    // and one is replaced, which makes 4.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.driveB()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(others + 1));
  }
}

// With the warning on, the link counts as a name clash and the file is renamed. With it off, the
// link itself is replaced. In both cases the file it points to must keep its contents.
TEST(FileTransfer, SymlinkAtTheIncomingNameIsNotFollowed) {
  for (const bool warning : {true, false}) {
    Files f;
    ScratchDir outside;
    const fs::path target = outside.write("target", "secret");
    fs::create_symlink(target, f.driveB() / "FOO.TXT");
    f.flags.fileWarning = warning;
    ASSERT_TRUE(f.receive("foo.txt", f.fieldsOf(bytes("payload"))));
    ASSERT_TRUE(f.receiver.finishIncomingFile(false));
    EXPECT_EQ(readFile(target), bytes("secret"));
    if (warning) {
      EXPECT_TRUE(fs::is_symlink(f.driveB() / "FOO.TXT"));
      EXPECT_EQ(readFile(f.driveB() / "FO&.TXT"), bytes("payload"));
    } else {
      EXPECT_FALSE(fs::is_symlink(f.driveB() / "FOO.TXT"));
      EXPECT_EQ(readFile(f.driveB() / "FOO.TXT"), bytes("payload"));
    }
  }
}

// Characters that could lead out of the directory become X. For C:\DIR\X.Y the colon and both
// backslashes turn into X, which gives CXXDIRXX, just eight characters, and the extension Y. An
// empty name becomes X.
TEST(FileTransfer, ReceivedNamesStayInTheDrivesDirectory) {
  const struct {
    const char* received;
    const char* stored;
  } cases[] = {{"../../etc/passwd", "X.XXX"}, {"a/b", "AXB"}, {"C:\\DIR\\X.Y", "CXXDIRXX.Y"}, {"", "X"}};
  for (const auto& c : cases) {
    Files f;
    ASSERT_TRUE(f.receive(c.received, {})) << c.received;
    ASSERT_TRUE(f.receiver.finishIncomingFile(false));
    EXPECT_EQ(f.receiver.createdName(), c.stored);
    EXPECT_TRUE(fs::is_regular_file(f.driveB() / c.stored)) << c.received;
    EXPECT_EQ(std::distance(fs::directory_iterator(f.driveB()), fs::directory_iterator()), 1) << c.received;
  }
}

TEST(FileTransfer, CreateFailureIsReportedAndSent) {
  for (const bool remote : {false, true}) {
    Files f;
    f.flags.remoteMode = remote;
    f.transfer.driveGiven = 1;
    // Set here and not through receive(), which would put the drive back to B.
    f.receiver.workingName.drive = 5;  // E: is not mapped
    EXPECT_FALSE(f.receiver.openIncomingFile(bytesOf("x.txt")));
    EXPECT_EQ(f.errorPackets, std::vector<std::string>{"?Unable to create file"});
    EXPECT_EQ(f.row(10), remote ? "          Last error: None" : "          Last error: ?Unable to create file");
  }
}

TEST(FileTransfer, AShrinkingFileFailsTheSend) {
  Files f;
  writeFile(f.driveA() / "SHRINK.DAT", randomBytes(1000));
  ASSERT_TRUE(f.sender.findFirstFile(nameOf("SHRINK.DAT")));
  ASSERT_TRUE(f.sender.openForSending());
  // The size was taken as 1000 at the open, so running out of data at 300 has to be a failure. An
  // ordinary end of file would let the other side keep a short file as whole.
  fs::resize_file(f.driveA() / "SHRINK.DAT", 300);
  FileSender::Field got;
  // Counted only to bound the loop below, in case the sender went on returning data without end.
  int fields = 0;
  while ((got = f.sender.encodeFromFile()) == FileSender::Field::Data) ASSERT_LT(++fields, 100);
  EXPECT_EQ(got, FileSender::Field::Failed);
  EXPECT_EQ(f.errorPackets, std::vector<std::string>{"?Unable to read file"});
  EXPECT_EQ(f.row(10), "          Last error: ?Unable to read file");
}

TEST(FileTransfer, AGrowingFileIsSentAtItsSizeWhenOpened) {
  Files f;
  const Bytes original = randomBytes(200);
  writeFile(f.driveA() / "GROW.DAT", original);
  ASSERT_TRUE(f.sender.findFirstFile(nameOf("GROW.DAT")));
  ASSERT_TRUE(f.sender.openForSending());
  // The file is 700 bytes long from here on, but the sender must stop at the 200 it saw when it
  // opened it.
  std::ofstream(f.driveA() / "GROW.DAT", std::ios::binary | std::ios::app) << std::string(500, 'g');
  std::vector<Bytes> fields;
  while (f.sender.encodeFromFile() == FileSender::Field::Data) {
    const auto view = f.sender.encodedField().view();
    fields.emplace_back(view.begin(), view.end());
  }
  ASSERT_TRUE(f.receive("grow.dat", fields));
  ASSERT_TRUE(f.receiver.finishIncomingFile(false));
  EXPECT_EQ(readFile(f.driveB() / "GROW.DAT"), original);
}

TEST(FileTransfer, BigSparseFileSizeAndProgress) {
  Files f;
  // More than 32 bits can hold, so a counter of that width would show up in the checks below.
  constexpr std::uint64_t kSize = 5ull << 30;  // 5 GiB, no blocks written
  ASSERT_TRUE(makeSparseFile(f.driveA() / "HUGE.DAT", kSize));
  ASSERT_TRUE(f.sender.findFirstFile(nameOf("HUGE.DAT")));
  ASSERT_TRUE(f.sender.openForSending());
  EXPECT_EQ(f.sender.progress.bytesLeft, kSize);
  EXPECT_EQ(f.sender.progress.percentDivisor, kSize / 100);
  // Halfway through, as the counters would stand then; without repeat
  // counts the next field takes just one record of zeros.
  f.packet.repeatPrefix = 0;
  // Only the counters move. The file is still read from its start, which makes no difference as it
  // is all zeros.
  f.sender.progress.bytesLeft = kSize / 2;
  f.sender.progress.bytesDone = kSize / 2 - 128;
  ASSERT_EQ(f.sender.encodeFromFile(), FileSender::Field::Data);
  // The one record brings bytesDone to 2684354560, and divided by 1024 that is 2621440. Divided by
  // the percent divisor of 53687091 it gives 50.
  EXPECT_EQ(f.row(4), "  KBytes transferred: 2621440");
  EXPECT_EQ(f.row(5), " Percent transferred: 50%");
}

TEST(FileTransfer, PercentageOfA10MegabyteFileClimbsToTheEnd) {
  Files f;
  constexpr std::uint64_t kSize = 10'000'000;
  ASSERT_TRUE(makeSparseFile(f.driveA() / "TEN.DAT", kSize));
  ASSERT_TRUE(f.sender.findFirstFile(nameOf("TEN.DAT")));
  ASSERT_TRUE(f.sender.openForSending());
  std::vector<int> seen;
  FileSender::Field got;
  while ((got = f.sender.encodeFromFile()) == FileSender::Field::Data) {
    const std::string percent = f.row(5);
    if (percent.empty()) continue;
    // The label takes up 22 columns, so the number starts at index 22, and stoi stops at the
    // percent sign.
    const int value = std::stoi(percent.substr(22));
    // Only changes are kept. A value that jumped back would therefore appear as an extra entry and
    // break the count of 100.
    if (seen.empty() || seen.back() != value) seen.push_back(value);
  }
  EXPECT_EQ(got, FileSender::Field::EndOfFile);
  ASSERT_EQ(seen.size(), 100u);  // every value from 0 to 99, in order
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  // The last record is not counted, so the total ends at 78124 * 128 = 9999872 bytes: 9765 whole
  // kilobytes, and 99 percent rather than 100.
  EXPECT_EQ(f.row(4), "  KBytes transferred: 9765");
}

TEST(FileTransfer, DiskFullWhileWriting) {
  Files f;
  // Writes to this Linux device fail with ENOSPC, which gives a full disk without filling one. The
  // fixture's receiver is bound to its own printer, so a second one is built around this one.
  Printer full("/dev/full");
  FileReceiver receiver{f.pc.disk, f.flags, f.transfer, f.packet, f.link, f.screen, full, f.recordError};
  f.flags.destinationDisk = 0;
  ASSERT_TRUE(receiver.openIncomingFile(bytesOf("x.dat")));
  receiver.resetFileBuffer();
  bool stored = true;
  // Once stored is false the decoder is not called again, so the failure is reported just once.
  for (const Bytes& field : f.fieldsOf(randomBytes(300))) stored = stored && receiver.decodeToFile(field);
  EXPECT_FALSE(stored);
  // The other side gets the general message, while the local screen names the cause.
  EXPECT_EQ(f.errorPackets, std::vector<std::string>{"?Unable to receive data"});
  EXPECT_EQ(f.row(10), "          Last error: ?Disk full");
  EXPECT_FALSE(receiver.fileOpen());
}

TEST(FileTransfer, OtherWriteFailure) {
  Files f;
  // Encoded before the limit is set, because writing the 400-byte source file would run into the
  // limit itself.
  const auto fields = f.fieldsOf(randomBytes(400));
  ASSERT_TRUE(f.receive("big.dat", {}));
  // A file size limit makes the second record's write fail with EFBIG.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG instead.
  const auto savedHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 200 lies inside the second record, bytes 129 to 256. Only the soft limit is lowered, so the
  // process can raise it again without privileges.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The records are buffered: the failure shows when they are written out.
  bool stored = true;
  for (const Bytes& field : fields) stored = stored && f.receiver.decodeToFile(field);
  const bool finished = f.receiver.finishIncomingFile(false);
  // The limit holds for the whole process, so it is lifted before the checks, whose output may go
  // to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedHandler);

  EXPECT_TRUE(stored);
  EXPECT_FALSE(finished);
  EXPECT_EQ(f.errorPackets, std::vector<std::string>{"?Unable to receive data"});
  EXPECT_EQ(f.row(10), "          Last error: Record length exceeds size of buffer");
  EXPECT_FALSE(fs::exists(f.driveB() / "BIG.DAT")) << "SET INCOMPLETE DISCARD deletes it";
  EXPECT_TRUE(fs::is_empty(f.driveB())) << "nothing is left under another name";
}

// Discarding cannot take back what is already printed: of 200 bytes the full record of 128 has
// gone out and the other 72 are dropped. The form feed follows in each case, after the CTRL-Z if
// there is one.
TEST(FileTransfer, PrinterGetsTheDataThenAFormFeed) {
  const struct {
    bool ctrlZ;
    bool discard;
    std::size_t size;
    std::size_t printed;  // bytes of data that reach the printer
  } cases[] = {{false, false, 200, 200}, {true, false, 5, 5}, {false, true, 200, 128}};
  for (const auto& c : cases) {
    Files f;
    f.flags.destinationDisk = 0;
    f.flags.eofCtrlZ = c.ctrlZ;
    const Bytes contents = randomBytes(c.size);
    ASSERT_TRUE(f.receive("print.txt", f.fieldsOf(contents)));
    ASSERT_TRUE(f.receiver.finishIncomingFile(c.discard));
    Bytes expected(contents.begin(), contents.begin() + c.printed);
    if (c.ctrlZ) expected.push_back(0x1A);
    expected.push_back('\f');
    // The printer is still open here, so finishing the file must have pushed the data out.
    EXPECT_EQ(readFile(f.dir.path() / "printer.out"), expected) << c.size;
    EXPECT_FALSE(fs::exists(f.driveB() / "PRINT.TXT"));
  }
}

TEST(FileTransfer, RepliesGoToTheScreen) {
  Files f;
  f.transfer.toScreen = 1;
  f.pc.console.print("Varlin-MS>remote dir");
  ASSERT_TRUE(f.receiver.openIncomingFile(bytesOf("Listing")));
  // The dollar sign is the last byte of a full 128-byte record. It must come out as data, though
  // DOS string output takes it as the end of the text.
  const std::string reply = std::string(127, 'r') + "$";
  const auto fields = f.fieldsOf(bytes(reply));
  for (const Bytes& field : fields) ASSERT_TRUE(f.receiver.decodeToFile(field));
  ASSERT_TRUE(f.receiver.finishIncomingFile(false));
  // Compares from the line break before the name onwards: the reply starts on a line of its own
  // after the command typed above, and nothing may follow it.
  EXPECT_EQ(f.frontend.consoleOutput().substr(f.frontend.consoleOutput().find("\r\nListing")),
            "\r\nListing\r\n" + reply);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.driveB()), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace varlin
