// REMOTE DIRECTORY, TYPE, SPACE, HELP, CWD and DELETE from this program's
// client to this program's server over a socket pair, each side at the
// defaults or at the basic values: what the client shows, what the server
// changed, and every way out of the served drives refused.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "protocol/server_generic.h"
#include "support/file_contents.h"
#include "support/linked_pair.h"
#include "support/side_settings.h"

namespace varlin {
namespace {

namespace fs = std::filesystem;
using testing::kPairings;
using testing::LinkedPair;
using testing::Pairing;
using testing::readFile;
using testing::Session;

constexpr const char* kTimers = "set timer on\rset send timeout 1\r";

// The server's drive A holds two text files, a directory, a FIFO, a
// symlink out of the drive and one to a file of the drive, a symlink to a
// directory in the drive and one to the directory above it; drive B one
// file of its own. Outside both stands a secret.
struct ServedFiles {
  explicit ServedFiles(Session& server) : drive(server.dir.path()) {
    server.dir.write("NOTES.TXT", "first line\r\nsecond line\r\n");
    server.dir.write("REPORT.TXT", std::string(3000, 'r'));
    server.dir.write("B/ONB.DAT", "on drive B");
    server.dir.write("SUB/INNER.TXT", "below the drive");
    secret = drive.parent_path() / (drive.filename().string() + "-secret.txt");
    std::ofstream(secret) << "outside the drives";
    fs::create_symlink(secret, drive / "LINKOUT.TXT");
    fs::create_symlink(drive / "NOTES.TXT", drive / "LINKIN.TXT");
    fs::create_directory_symlink(drive / "SUB", drive / "LINKDIR");
    fs::create_directory_symlink(drive.parent_path(), drive / "LINKUP");
    mkfifo((drive / "FIFO.TXT").c_str(), 0600);
  }
  ~ServedFiles() { fs::remove(secret); }

  fs::path drive;
  fs::path secret;
};

class ServerGeneric : public ::testing::TestWithParam<Pairing> {
 protected:
  // Runs SERVER after `serverSettings` on one side and `commands` from a
  // command file on the other, then FINISH; `password`, when given, is
  // typed at the client when it asks for one.
  // The command file echoes its lines, so that each reply can be found.
  void run(const std::string& serverSettings, const std::string& commands, const std::string& password = "",
           const std::vector<std::pair<std::string, std::string>>& clientFiles = {}) {
    prepare(serverSettings);
    runClient(commands, password, clientFiles);
  }
  // The two halves of run, for a test whose commands name the served files.
  void prepare(const std::string& serverSettings) {
    pair_ = std::make_unique<LinkedPair>("", "set timer on\rset send timeout 3\r" + std::string(GetParam().second) +
                                                 serverSettings + "server\r");
    files_ = std::make_unique<ServedFiles>(pair_->b);
  }
  void runClient(const std::string& commands, const std::string& password = "",
                 const std::vector<std::pair<std::string, std::string>>& clientFiles = {}) {
    for (const auto& [name, contents] : clientFiles) pair_->a.dir.write(name, contents);
    const auto file = pair_->a.dir.write("CLIENT.TAK", std::string(kTimers) + std::string(GetParam().first) +
                                                           "set take-echo on\r" + commands + "finish\r");
    pair_->a.frontend.type("take " + file.string() + "\r");
    if (!password.empty()) {
      const std::string& console = pair_->a.console();
      pair_->a.frontend.typeWhen([&console] { return console.find(" Password: ") != std::string::npos; },
                                 password + "\r");
    }
    pair_->run();
  }
  // What the client showed for the command file's `nth` REMOTE (from 0):
  // the text between its line and the next command's, without the line
  // breaks before it and without a CWD's password prompt.
  std::string reply(int nth) const {
    const std::string& console = pair_->a.console();
    std::size_t at = 0;
    for (int i = 0; i <= nth; ++i) {
      at = console.find("Varlin-MS>remote ", at);
      if (at == std::string::npos) return "<no such command>";
      at += 1;
    }
    at = console.find('\r', at);
    const auto end = console.find("Varlin-MS>", at);
    std::string text = console.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string prompt = "\n\r Password: \r";
    if (const auto p = text.find(prompt); p != std::string::npos) text.erase(p, prompt.size());
    return text.substr(std::min(text.find_first_not_of("\r\n"), text.size()));
  }
  Session& server() { return pair_->b; }
  Session& client() { return pair_->a; }
  const fs::path& drive() const { return files_->drive; }
  const fs::path& secret() const { return files_->secret; }

 private:
  std::unique_ptr<LinkedPair> pair_;
  std::unique_ptr<ServedFiles> files_;
};

INSTANTIATE_TEST_SUITE_P(Pairings, ServerGeneric, ::testing::ValuesIn(kPairings), testing::PairingName());

TEST_P(ServerGeneric, DirectoryListsTheRegularFilesOfTheDrive) {
  run("", "remote directory\rremote directory r*.txt\rremote directory b:\r");
  const std::string all = reply(0);
  EXPECT_TRUE(all.starts_with("A:*.*\r\n")) << all;
  EXPECT_NE(all.find("NOTES    TXT     25 "), std::string::npos) << all;
  EXPECT_NE(all.find("REPORT   TXT     3000 "), std::string::npos) << all;
  for (const char* hidden : {"LINKOUT", "LINKIN", "LINKDIR", "LINKUP", "FIFO", "SUB", "CLIENT"})
    EXPECT_EQ(all.find(hidden), std::string::npos) << hidden;
  const std::string some = reply(1);
  EXPECT_NE(some.find("REPORT   TXT"), std::string::npos) << some;
  EXPECT_EQ(some.find("NOTES"), std::string::npos) << some;
  const std::string onB = reply(2);
  EXPECT_TRUE(onB.starts_with("B:*.*\r\nONB      DAT     10 ")) << onB;
}

TEST_P(ServerGeneric, TypeShowsTheTextAndStoresNothing) {
  run("", "remote type notes.txt\rremote type *.txt\r");
  EXPECT_EQ(reply(0), "NOTES.TXT\r\nfirst line\r\nsecond line\r\n\r\n");
  // Every match in turn, each under its own header.
  const std::string both = reply(1);
  const auto notes = both.find("NOTES.TXT\r\nfirst line");
  const auto report = both.find("\r\nREPORT.TXT\r\n" + std::string(3000, 'r'));
  EXPECT_NE(notes, std::string::npos) << both;
  EXPECT_NE(report, std::string::npos);
  EXPECT_LT(notes, report);
  EXPECT_FALSE(fs::exists(client().dir.path() / "NOTES.TXT"));
}

TEST_P(ServerGeneric, SpaceAndHelp) {
  run("", "remote space\rremote help\r");
  const std::string space = reply(0);
  EXPECT_TRUE(space.starts_with("A: ")) << space;
  EXPECT_NE(space.find(" bytes free"), std::string::npos);
  const std::string help = reply(1);
  EXPECT_NE(help.find("Varlin-MS server: files of the drives A: B:, now A:"), std::string::npos) << help;
  EXPECT_NE(help.find("REMOTE DELETE files (not allowed)"), std::string::npos) << help;
}

// Each way out of the served drives, for each command that names files:
// refused as an illegal name, or (a link, a FIFO, a directory) never
// found; nothing outside is shown and nothing anywhere is deleted.
TEST_P(ServerGeneric, EveryWayOutIsRefused) {
  struct Attempt {
    std::string name;
    const char* answer;
  };
  const std::vector<Attempt> attempts = {
      {"sub/inner.txt", kServedIllegalName},      {"../secret.txt", kServedIllegalName},
      {"..", kServedIllegalName},                 {"b:..", kServedIllegalName},
      {"\\etc\\passwd", kServedIllegalName},      {"/etc/passwd", kServedIllegalName},
      {"q:notes.txt", kServedIllegalName},        {"linkout.txt", kServedFileNotFound},
      {"linkin.txt", kServedFileNotFound},        {"fifo.txt", kServedFileNotFound},
      {"linkdir", kServedFileNotFound},           {"sub", kServedFileNotFound},
  };
  std::string commands;
  for (const char* command : {"directory", "type", "delete"})
    for (const Attempt& a : attempts) commands += std::string("remote ") + command + " " + a.name + "\r";
  run("set access delete on\r", commands);
  int n = 0;
  for (const char* command : {"directory", "type", "delete"}) {
    for (const Attempt& a : attempts) {
      SCOPED_TRACE(std::string(command) + " " + a.name);
      EXPECT_EQ(reply(n++), std::string(a.answer) + "\r\n");
    }
  }
  EXPECT_EQ(client().console().find("outside the drives"), std::string::npos);
  EXPECT_EQ(client().console().find("below the drive"), std::string::npos);
  for (const char* kept : {"LINKOUT.TXT", "LINKIN.TXT", "LINKDIR", "FIFO.TXT", "SUB/INNER.TXT", "NOTES.TXT"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(drive() / kept))) << kept;
  EXPECT_TRUE(fs::exists(drive().parent_path() / (drive().filename().string() + "-secret.txt")));
}

// The same under SET NAMES LITERAL, where a name may hold any character but
// "/" and keeps its case: the names are given as they stand, so that a
// refusal comes from the confinement and not from a name that differs.
TEST_P(ServerGeneric, EveryWayOutIsRefusedUnderLiteralNames) {
  struct Attempt {
    std::string name;
    const char* answer;
  };
  prepare("set names literal\rset access delete on\r");
  const std::string outside = secret().filename().string();
  const std::vector<Attempt> attempts = {
      {"SUB/INNER.TXT", kServedIllegalName},      {"../" + outside, kServedIllegalName},
      {"..", kServedIllegalName},                 {".", kServedIllegalName},
      {"B:..", kServedIllegalName},               {"..\\" + outside, kServedIllegalName},
      {drive().string() + "/NOTES.TXT", kServedIllegalName},
      {"/etc/passwd", kServedIllegalName},        {"LINKUP/" + outside, kServedIllegalName},
      {"LINKOUT.TXT", kServedFileNotFound},       {"LINKIN.TXT", kServedFileNotFound},
      {"FIFO.TXT", kServedFileNotFound},          {"LINKDIR", kServedFileNotFound},
      {"LINKUP", kServedFileNotFound},            {"SUB", kServedFileNotFound},
      {"LINK*", kServedFileNotFound},             {"*secret*", kServedFileNotFound},
  };
  std::string commands;
  for (const char* command : {"directory", "type", "delete"})
    for (const Attempt& a : attempts) commands += std::string("remote ") + command + " " + a.name + "\r";
  runClient(commands);
  int n = 0;
  for (const char* command : {"directory", "type", "delete"}) {
    for (const Attempt& a : attempts) {
      SCOPED_TRACE(std::string(command) + " " + a.name);
      EXPECT_EQ(reply(n++), std::string(a.answer) + "\r\n");
    }
  }
  EXPECT_EQ(client().console().find("outside the drives"), std::string::npos);
  EXPECT_EQ(client().console().find("below the drive"), std::string::npos);
  for (const char* kept : {"LINKOUT.TXT", "LINKIN.TXT", "LINKDIR", "LINKUP", "FIFO.TXT", "SUB/INNER.TXT", "NOTES.TXT"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(drive() / kept))) << kept;
  EXPECT_TRUE(fs::exists(secret()));
}

TEST_P(ServerGeneric, DeleteIsRefusedUnlessAllowed) {
  {
    run("", "remote delete notes.txt\r");
    EXPECT_EQ(reply(0), "Varlin-MS: Not allowed\r\n");
    EXPECT_TRUE(fs::exists(drive() / "NOTES.TXT"));
  }
  {
    run("set access delete on\r", "remote delete notes.txt\rremote delete b:onb.dat\rremote delete nothing.txt\r");
    EXPECT_EQ(reply(0), "File(s) erased\r\n");
    EXPECT_FALSE(fs::exists(drive() / "NOTES.TXT"));
    // LINKIN.TXT pointed at it: the link itself stays.
    EXPECT_TRUE(fs::is_symlink(drive() / "LINKIN.TXT"));
    // Only on the served drive.
    EXPECT_EQ(reply(1), "Varlin-MS: Not allowed\r\n");
    EXPECT_TRUE(fs::exists(drive() / "B" / "ONB.DAT"));
    EXPECT_EQ(reply(2), "Varlin-MS: File not found\r\n");
  }
}

// CWD takes a drive letter and nothing else; later requests, and files
// sent to the server, use that drive; server mode ends on the drive it
// began with.
// (The password a CWD with a drive asks for meets the end of the typed
// input here: none is sent.)
TEST_P(ServerGeneric, CwdChangesTheServedDrive) {
  const std::string up = testing::randomBytes(2000, 8);
  std::string commands = "remote cwd b:\rremote directory\rget onb.dat\rsend up.bin\r";
  for (const char* refused : {"sub", "..", "/tmp", "b:/", "b:\\", "..\\b", "linkdir", "linkup", "linkout.txt",
                               "fifo.txt", "q:"})
    commands += std::string("remote cwd ") + refused + "\r";
  commands += "remote cwd\rremote directory notes.txt\r";
  run("", commands, "", {{"up.bin", up}});
  EXPECT_EQ(reply(0), "Default disk: B:\r\n");
  EXPECT_TRUE(reply(1).starts_with("B:*.*\r\nONB      DAT")) << reply(1);
  EXPECT_EQ(readFile(client().dir.path() / "ONB.DAT"), "on drive B");
  EXPECT_EQ(readFile(drive() / "B" / "UP.BIN"), up);
  EXPECT_FALSE(fs::exists(drive() / "UP.BIN"));
  for (int n = 2; n < 13; ++n) EXPECT_EQ(reply(n), "Varlin-MS: Illegal file name\r\n") << n;
  EXPECT_EQ(reply(13), "Default disk: A:\r\n");
  EXPECT_NE(reply(14).find("NOTES    TXT"), std::string::npos);
  EXPECT_EQ(server().pc.disk.currentDrive(), 1);
}

struct PasswordCase {
  const char* name;
  const char* serverPassword;  // none: no SET ACCESS PASSWORD
  const char* typed;           // at the client's prompt; empty: none sent
  bool allowed;
};

// A password goes with CWD only to a server that has one, and only the
// right one is taken; the refusal is the same whatever was wrong, and the
// password is shown on neither side.
TEST_P(ServerGeneric, CwdPassword) {
  const PasswordCase cases[] = {
      {"none set, none sent", nullptr, "", true},
      {"none set, one sent", nullptr, "sesame", false},
      {"set, the right one", "sesame", "sesame", true},
      {"set, a wrong one", "sesame", "sesamf", false},
      {"set, a longer one", "sesame", "sesame!", false},
      {"set, none sent", "sesame", "", false},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string settings = c.serverPassword ? std::string("set access password\r") + c.serverPassword + "\r" : "";
    run(settings, "remote cwd b:\r", c.typed[0] ? c.typed : "");
    EXPECT_EQ(reply(0).find(c.allowed ? "Default disk: B:" : "Varlin-MS: Not allowed") != std::string::npos, true)
        << reply(0);
    for (Session* side : {&client(), &server()}) {
      EXPECT_EQ(side->console().find("sesame"), std::string::npos);
      EXPECT_EQ(side->screen().find("sesame"), std::string::npos);
    }
  }
}

// The server's debug display shows each packet it reads, but not the data
// of a CWD, which may carry the password.
TEST_P(ServerGeneric, DebugDisplayHidesAPasswordReceived) {
  run("set access password\rsesame\rset debug on\r", "remote cwd b:\r", "sesame");
  EXPECT_NE(reply(0).find("Default disk: B:"), std::string::npos) << reply(0);
  EXPECT_NE(server().console().find("Rpack:  "), std::string::npos);
  EXPECT_NE(server().console().find("GC*****"), std::string::npos) << "the command's data was not masked";
  EXPECT_EQ(server().console().find("sesame"), std::string::npos);
}

TEST(ServerPassword, ComparedWholeAndOnlyWhenSet) {
  ServerAccess access;
  auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  EXPECT_FALSE(passwordMatches(access, bytes("")));
  EXPECT_FALSE(passwordMatches(access, bytes("x")));
  ASSERT_TRUE(access.setPassword(bytes("sesame")));
  EXPECT_TRUE(passwordMatches(access, bytes("sesame")));
  const std::string_view wrongs[] = {"", "sesam", "sesame ", "Sesame", "sesamf", "esame", {"sesame\0", 7}};
  for (std::string_view wrong : wrongs)
    EXPECT_FALSE(passwordMatches(access, bytes(wrong))) << wrong;
  EXPECT_FALSE(passwordMatches(access, bytes(std::string(200, 's'))));
  EXPECT_FALSE(access.setPassword(bytes(std::string(ServerAccess::kMaxPassword + 1, 'p'))));
  EXPECT_TRUE(passwordMatches(access, bytes("sesame")));
  access.setPassword(bytes(""));
  EXPECT_FALSE(access.passwordSet());
  EXPECT_FALSE(passwordMatches(access, bytes("")));
}

}  // namespace
}  // namespace varlin
