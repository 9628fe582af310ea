// The base relocations of a mapped module: the places in its image that hold an
// absolute address. Read as data, every block and entry checked against the image.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pe/image.h"

namespace host {

// Offsets from the image base of every 32-bit absolute address the loader fixes up,
// in the order of the relocation table. A table that leaves the image is a ModuleError.
std::vector<std::uint32_t> relocatedWords(const ImageView& image);

// The data addresses that the module's code holds as absolute addresses (relocated
// words inside code sections that point into a data section), ascending, each once.
std::vector<std::uint32_t> dataNamedByCode(const ImageView& image);

}  // namespace host
