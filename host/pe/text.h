// Texts for messages and listings: what a module names, and numbers in hex.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// A name read from a module (an export's, a section's) as one line of plain text:
// printable ASCII stays as it is; every other byte, and the backslash, becomes \xNN.
std::string printable(const std::string& name);

// "0x1a2b"; with `minDigits`, zero-padded to at least that many digits ("0x037f").
std::string hex(std::uint64_t value, int minDigits = 1);

}  // namespace host
