// A mapped module's export directory, read as data with every offset checked
// against the image: GetProcAddress trusts the directory and faults on a
// malformed one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pe/headers.h"
#include "host/pe/image.h"

namespace host {

struct ExportEntry {
    std::uint32_t ordinal;  // biased by the directory's base
    std::string name;       // empty for an export by ordinal only
    std::uint32_t rva;      // what it refers to, as an offset from the image base
    bool code;              // refers into a code section
    bool forwarded;         // the address lies inside the export directory: a forwarder text
};

struct ExportDirectory {
    bool present = false;      // the module has an export directory
    std::string moduleName;    // the directory's module name
    std::uint32_t ordinalBase = 0;
    std::vector<ExportEntry> entries;  // in ordinal order, unused ordinals left out
};

// Reads the export directory that `where` names; a ModuleError says what is malformed.
void readExports(const ImageView& image, DataDirectory where, ExportDirectory& directory);

}  // namespace host
