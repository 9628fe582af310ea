// A module's resource directory, read as data with every offset checked against
// the directory and the image: the Windows resource functions trust the directory
// and can fault on a malformed one, so the host does its own lookup.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pe/headers.h"
#include "host/pe/image.h"

namespace host {

struct ResourceEntry {
    std::uint32_t type;      // 0 where the type is named, not numbered
    std::uint32_t id;        // 0 where the resource is named
    std::uint32_t language;
    std::uint32_t address;   // of the data, inside the image
    std::uint32_t size;      // bytes
};

// Every resource in the directory that `where` names, in directory order; a
// ModuleError says what is malformed.
void readResources(const ImageView& image, DataDirectory where, std::vector<ResourceEntry>& resources);

// The first resource of that numbered type and id, or null.
const ResourceEntry* findResource(const std::vector<ResourceEntry>& resources, std::uint32_t type,
                                  std::uint32_t id);

}  // namespace host
