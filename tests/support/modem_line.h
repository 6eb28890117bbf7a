#pragma once
// Lines that have modem lines: a socket-pair line that records every change
// of DTR, RTS and RTS/CTS the program makes, and reports input lines of the
// test's choosing. COM1 and COM2 are each one; the test holds the host ends.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/socket_line.h"
#include "program_options.h"

namespace varlin::testing {

struct ModemRecord {
  struct Change {
    bool dtr;
    bool rts;
    std::chrono::steady_clock::time_point at;
    friend bool operator==(const Change& a, const Change& b) { return a.dtr == b.dtr && a.rts == b.rts; }
  };
  std::vector<Change> changes;
  std::vector<bool> hardwareFlow;  // each RTS/CTS setting, in order
  ModemLines inputs{};             // what the device says besides DTR and RTS
};

class ModemLine : public SocketLine {
 public:
  ModemLine(UniqueFd fd, std::shared_ptr<ModemRecord> record) : SocketLine(std::move(fd), 1200), record_(std::move(record)) {}
  bool setModemLines(bool dtr, bool rts) override {
    record_->changes.push_back({dtr, rts, std::chrono::steady_clock::now()});
    return true;
  }
  bool setHardwareFlow(bool on) override {
    record_->hardwareFlow.push_back(on);
    return true;
  }
  std::optional<ModemLines> modemLines() override {
    ModemLines lines = record_->inputs;
    if (!record_->changes.empty()) {
      lines.dtr = record_->changes.back().dtr;
      lines.rts = record_->changes.back().rts;
    }
    return lines;
  }

 private:
  std::shared_ptr<ModemRecord> record_;
};

// Options whose COM1 ("com1-modem") and COM2 ("com2-modem") are modem lines.
struct ModemPair {
  std::array<std::shared_ptr<ModemRecord>, 2> records{std::make_shared<ModemRecord>(),
                                                      std::make_shared<ModemRecord>()};
  std::array<UniqueFd, 2> hostEnds;

  ProgramOptions options() {
    auto programEnds = std::make_shared<std::array<UniqueFd, 2>>();
    for (int i = 0; i < 2; ++i) {
      auto [ours, theirs] = SocketLine::makePair();
      (*programEnds)[i] = std::move(ours);
      hostEnds[i] = std::move(theirs);
    }
    ProgramOptions options;
    options.com1Line = "com1-modem";
    options.com2Line = "com2-modem";
    options.lineOpener = [programEnds, records = records](const std::string& spec,
                                                          std::string& error) -> std::unique_ptr<SerialLine> {
      const int index = spec == "com1-modem" ? 0 : 1;
      UniqueFd& end = (*programEnds)[index];
      if (!end) {
        error = "the test line is gone";
        return nullptr;
      }
      return std::make_unique<ModemLine>(std::move(end), records[index]);
    };
    return options;
  }
};

}  // namespace varlin::testing
