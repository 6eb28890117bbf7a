// The COMND parser fed arbitrary keys through a scripted keyboard, field
// after field as commands ask for them: keywords of the main table and of
// SET's, file specifications, free text and the confirm. Nothing may read
// or write past the line buffer whatever is typed (editing keys, "?", ESC,
// Ctrl-C, overlong lines), and the line it reports stays within its size.
//
// Input: [field plan][repeat] then the typed bytes. Each two bits of the
// plan pick the next field: keyword, file specification, text, confirm. The
// bytes are typed 1 + repeat % 8 times over, so that short inputs reach the
// end of the line buffer.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "commands/command_table.h"
#include "parser/comnd.h"
#include "parser/take_stack.h"
#include "fuzz_check.h"
#include "platform/files/disk.h"
#include "platform/pc.h"
#include "platform/screen/scripted_frontend.h"
#include "protocol/transfer_flags.h"
#include "settings/global_flags.h"

using namespace varlin;

namespace {

// Drive A: with a few files, so that ESC completion and wildcards find
// something; made once per fuzzer run.
const std::string& driveDirectory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/varlin-comnd-fuzz-XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    for (const char* name : {"README.TXT", "READ.ME", "DATA.BIN", "D"})
      std::ofstream(made + "/" + name) << name;
    return made;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t plan = bytes[0];
  const std::string_view once(reinterpret_cast<const char*>(bytes + 2), size - 2);
  std::string typed;
  for (int i = 0; i <= bytes[1] % 8; ++i) typed += once;
  ScriptedFrontend frontend(typed);
  Pc pc(frontend, Disk(driveDirectory()), false);
  GlobalFlags flags;
  TransferFlags transfer;
  TakeStack takes(pc.console, flags);
  Comnd comnd(pc, takes, flags, transfer);
  try {
    // Lines until the keys run out: every restart point comes back here.
    for (int line = 0; line < 64; ++line) {
      comnd.runFromPrompt("Varlin-MS>", [&] {
        for (int field = 0; field < 4; ++field) {
          switch ((plan >> (2 * field)) & 3) {
            case 0:
              if (!comnd.parseKeyword(mainCommandTable(), mainHelpText)) return;
              break;
            case 1: {
              FileSpec spec;
              if (!comnd.parseFileSpec(spec, "file name")) return;
              FUZZ_CHECK(spec.drive <= 26);
              break;
            }
            case 2:
              if (!comnd.parseText("text")) return;
              break;
            default:
              if (!comnd.confirm()) return;
              break;
          }
          FUZZ_CHECK(comnd.line().size() <= Comnd::kLineSize);
        }
      });
    }
  } catch (const ComndInputEnded&) {
  }
  FUZZ_CHECK(comnd.line().size() <= Comnd::kLineSize);
  return 0;
}
