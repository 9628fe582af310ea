// An RGBA picture in memory: what the compositor draws into and what is written
// out as PNG. Row-major, top row first, 8 bits per channel, not premultiplied.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba OpaqueBlack{0, 0, 0, 255};

// The size of a picture on a panel, in panel pixels.
struct PanelSize {
    int width = 0, height = 0;
    bool operator==(const PanelSize&) const = default;
};

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    Canvas() = default;
    Canvas(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The canvas resampled to width x height: bilinear where it grows, a tent filter
// as wide as one target pixel where it shrinks, so small panels stay smooth.
Canvas resized(const Canvas& source, int width, int height);

// Copies `source` into `target` with its top-left corner at (x, y), clipped.
void paste(Canvas& target, const Canvas& source, int x, int y);

}  // namespace host
