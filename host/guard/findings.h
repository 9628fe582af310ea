// Findings about the module's manners: what a call into module code left changed
// that the host put back (a control word, a flag), each once per place and kind,
// in the order met.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

// Taking them empties the list.
std::vector<std::string> takeModuleFindings();
std::size_t moduleFindingCount();

}  // namespace host
