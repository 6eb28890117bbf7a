#pragma once
// INPUT, OUTPUT and WAIT: a command file's dialogue with the host, and its
// pauses.

namespace varlin {

class Program;

// INPUT seconds text, or INPUT seconds {text} {text} ...: the host's output
// shown as CONNECT shows it until one of the texts has come (which one is
// kept for IF MATCHED) or the time is up, which fails the command.
bool inputCommand(Program& program);
// OUTPUT text: the text to the host, backslash escapes decoded.
bool outputCommand(Program& program);
// WAIT seconds: a pause that spends no time of the processor; Ctrl-C ends
// and fails it.
bool waitCommand(Program& program);

}  // namespace varlin
