// The command loop: prompt, read a command keyword, run its routine, report a
// failure, and again until a command asks the program to end.

#include "commands/command_table.h"
#include "program.h"

namespace varlin {

int Program::commandLoop() {
  try {
    for (;;) {
      abandonSourcesOnInterrupt();
      unsigned unfinishedBefore = screen.unfinishedTransfers();
      const bool ok = comnd.runFromPrompt(promptText, [this, &unfinishedBefore] {
        outcome.beginLine(comnd.lineNumber());
        unfinishedBefore = screen.unfinishedTransfers();
        screen.leave();
        packet.state = 0;
        transfer.interruptRequest = 0;
        link.blockCheckType = link.blockCheckSetting;
        comnd.emptyOk = true;
        const auto id = comnd.parseKeyword(mainCommandTable(), mainHelpText);
        comnd.emptyOk = false;
        if (!id) return true;  // Ctrl-C: nothing more to say
        outcome.commandFound();
        return routineFor(static_cast<CommandId>(*id))(*this);
      });
      // A transfer that did not complete fails its command (SEND, GET,
      // SERVER ...), though the command itself was carried out.
      if (screen.unfinishedTransfers() != unfinishedBefore) noteFailure();
      if (ok) {
        if (exitRequested) {
          endedByTypedExit = comnd.lineFromKeyboard() && interactive();
          break;
        }
        continue;
      }
      noteFailure();
      if (transfer.interruptRequest != 'C') print("\r\n?Not confirmed");
      transfer.driveGiven = 0;
      transfer.nameGiven = 0;
      transfer.preReadPending = 0;
    }
  } catch (const ComndInputEnded&) {
    // End of input in plain mode ends the program as EXIT would.
  }
  exitSequence();
  return outcome.status(endedByTypedExit);
}

// Commands from files and macros never wait for a key, so a Ctrl-C typed
// or SIGINT sent while they run is looked at here, between them; so is a
// Ctrl-C that ended the last of their commands. Either abandons every file
// and macro running, so a macro that runs itself can be stopped.
void Program::abandonSourcesOnInterrupt() {
  if (takeStack.empty()) return;
  if (pc.interruptPending(pc.frontend.fullScreen() ? Keys::Heard : Keys::Left)) onCtrlC();
  if (transfer.interruptRequest != 'C') return;
  if (takeStack.abandonAllButCommandLine()) print("\r\n?Interrupted: command files and macros abandoned");
}

void Program::exitSequence() {
  takeStack.clear();
  // Also the way out on SIGTERM and SIGHUP: the log's tail and its Ctrl-Z
  // reach the file, and a file being received ends as after a failure (what
  // its block buffer holds is written, or the file deleted under SET
  // INCOMPLETE DISCARD).
  sessionLog.close();
  receiver.closeAfterFailure();
  port.release();
  pc.disk.setCurrentDrive(system.startupDrive);
}

}  // namespace varlin
