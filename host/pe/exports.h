// The export directory and the import data directory of a mapped module, read
// from its PE headers in memory with every offset checked against the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pe/image.h"

namespace host {

struct ExportEntry {
    std::uint32_t ordinal;  // biased by the directory's base
    std::string name;       // empty for an export by ordinal only
    std::uint32_t rva;      // what it refers to, as an offset from the image base
    bool code;              // refers into a code section
    bool forwarded;         // the address lies inside the export directory: a forwarder text
};

struct PeDirectories {
    std::uint32_t entryPoint;       // offset of the entry routine; 0 for none
    std::uint32_t preferredBase;    // ImageBase as the mapped header holds it
    std::uint32_t importRva, importSize;  // the import data directory entry
    bool hasExports;
    std::string moduleName;         // the export directory's module name
    std::uint32_t ordinalBase;
    std::vector<ExportEntry> exports;  // in ordinal order, unused ordinals left out
};

// Reads the directories of the image that `image` describes (mapped at image.base()).
PeDirectories readDirectories(const ImageView& image);

}  // namespace host
