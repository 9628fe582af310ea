// The bitmap resources of a module, read through the Windows resource functions:
// 8-bit device-independent bitmaps with their own palettes, as a gauge carries them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/load/module.h"

namespace host {

using Rgb = std::array<std::uint8_t, 3>;

struct Bitmap {
    std::uint32_t id = 0;
    int width = 0;
    int height = 0;                    // rows as seen (the stored height may be negative for top-down)
    std::vector<std::uint8_t> data;    // the resource's bytes as stored
    std::vector<Rgb> palette;          // as many entries as the header says
    std::vector<std::uint8_t> pixels;  // palette indices, top row first, width * height

    const Rgb& rgb(int x, int y) const { return palette[pixels[static_cast<std::size_t>(y) * width + x]]; }
};

// The ids of the module's bitmap resources, ascending.
std::vector<std::uint32_t> bitmapIds(const GaugeModule& module);

// Loads and decodes bitmap `id`; a ModuleError says when it is missing or malformed.
Bitmap loadBitmap(const GaugeModule& module, std::uint32_t id);

}  // namespace host
