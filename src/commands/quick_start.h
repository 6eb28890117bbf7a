#pragma once
// The quick way in, `varlin DEVICE`: the line settings a terminal user
// expects today, in place of the PC's, before MSVARLIN.INI can change them.

namespace varlin {

class Program;

// COM1 at 115200 bit/s, 8 bits, no parity, no flow control; the VT102
// emulated and SET NAMES LITERAL. The one place where the quick way in
// differs from the classic start: any default of its own (the terminal
// type, file names) is set here too.
void applyQuickStartDefaults(Program& program);

}  // namespace varlin
