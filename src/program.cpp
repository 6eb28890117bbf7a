// Program: filled in by the command loop.
