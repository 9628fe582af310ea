// The base relocations of a mapped module: the places in its image that hold an
// absolute address. Read as data, every block and entry checked against the image.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pe/headers.h"
#include "host/pe/image.h"

namespace host {

// Appends to `sites` the offset from the image base of every 32-bit absolute
// address in the relocation table that `where` names, in table order; a damaged
// table is a ModuleError, with the sites before the damage appended. For an image
// that lies away from its preferred base (`moved`), where every entry must be
// applied, an entry of another kind or one outside the image is damage too.
void readRelocations(const ImageView& image, DataDirectory where, bool moved, std::vector<std::uint32_t>& sites);

// The data addresses that the module's code holds as absolute addresses (sites
// inside code sections whose word points into a data section), ascending, each
// once; a site the host may not read is the problem.
Reading<std::vector<std::uint32_t>> dataNamedByCode(const ImageView& image, const std::vector<std::uint32_t>& sites);

}  // namespace host
