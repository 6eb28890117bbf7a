#pragma once
// SET KEY and SHOW KEY: defining the string a key sends in CONNECT, and
// showing a pressed key's code and definition.

#include <cstdint>
#include <string>

#include "terminal/key_definitions.h"

namespace varlin {

class Program;

// A SET subcommand: it says itself why it refuses, so SET never draws
// "?Not confirmed".
void setKeyCommand(Program& program);

// The text SHOW KEY shows for a key: its code and its definition as stored.
std::string showKeyText(const KeyDefinitions& keys, std::uint16_t keyCode);
bool showKeyCommand(Program& program);

}  // namespace varlin
