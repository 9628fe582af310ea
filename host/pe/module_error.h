// The one error type of the host: something about a module, a file or an
// argument that makes the requested work impossible. Its text is one line.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

struct ModuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace host
