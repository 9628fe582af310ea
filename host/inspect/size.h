// How the size of a module's file compares with the bytes of its resources: the
// records and code should add little to the pictures they describe.
#pragma once

#include <cstdint>

#include "host/load/module.h"

namespace host {

struct ModuleSize {
    std::uint64_t fileBytes;
    std::uint64_t resourceBytes;  // the data of every resource, bitmaps and version block
    double ratio() const { return resourceBytes == 0 ? 0.0 : static_cast<double>(fileBytes) / resourceBytes; }
};

ModuleSize moduleSize(const GaugeModule& module);

}  // namespace host
