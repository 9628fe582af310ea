// A structural check of a gauge module of this kind, read as data: the module is
// mapped without running any of its code, and every pointer is proved to lie
// inside the image and inside the record it must point to before it is followed.
// Unlike the host's readers, which stop at the first problem, the check goes on
// where it can and reports every problem it finds, each with its record and field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Finding {
    std::string record;   // e.g. "GaugeHeader", "element 3 (SpriteElement)", "bitmap 803"
    std::string field;    // e.g. "elements", "next", "width"
    std::string message;  // one sentence, without the record and field
};

struct CheckReport {
    std::string module;
    std::vector<Finding> findings;
    int elements = 0;                      // elements reached in the chain
    int failureLists = 0;                  // distinct failure lists read
    std::vector<std::uint32_t> bitmaps;    // ids loaded, ascending
    bool mouseListFound = false;
    std::uint32_t mouseListOffset = 0;     // from the image base
    int mouseEntries = 0;                  // without the end entry
    bool clean() const { return findings.empty(); }
};

// Checks the module at `path`. A file that cannot be mapped as a 32-bit Windows DLL
// at all is a ModuleError; everything else is reported as findings.
CheckReport checkModule(const std::string& path);

}  // namespace host
