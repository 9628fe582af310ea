// The bitmap resources of a module, looked up in its resource directory (read as
// data, checked): 8-bit device-independent bitmaps with their own palettes, as a
// gauge carries them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "host/load/module.h"
#include "host/load/records.h"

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

// Bitmaps decoded once, by id: what the compositor draws from and what evaluation
// listings read strip heights from.
class BitmapSet {
public:
    BitmapSet() = default;
    // Decodes bitmaps `ids` of the module, reading its resource directory once; a
    // ModuleError names the first one missing or malformed.
    BitmapSet(const GaugeModule& module, const std::vector<std::uint32_t>& ids);

    void add(Bitmap bitmap);  // replaces a bitmap of the same id
    const Bitmap* find(std::uint32_t id) const;  // null where the set has none
    // The bitmap, or a ModuleError naming it as missing.
    const Bitmap& at(std::uint32_t id) const;

private:
    std::map<std::uint32_t, Bitmap> bitmaps_;
};

// The bitmaps an element draws: its own, and where its kind has a companion (a
// sprite's mask, a strip's window, an icon's second picture) bitmap N + 3. None for
// kinds our host does not know, nor for id 0.
std::vector<std::uint32_t> bitmapsDrawnBy(const Element& element);

// Those of every element of the chain, each once, in chain order.
std::vector<std::uint32_t> bitmapsDrawnBy(const std::vector<Element>& chain);

}  // namespace host
