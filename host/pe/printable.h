// A name read from a module (an export's, a section's) as one line of plain text.
#pragma once

#include <string>

namespace host {

// Printable ASCII stays as it is; every other byte, and the backslash, becomes \xNN.
std::string printable(const std::string& name);

}  // namespace host
