// 256-colour indexed bitmaps: palette building, quantisation and the BMP file layout.
#pragma once

#include "canvas.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Indexed {
    int width = 0, height = 0;
    std::array<Rgb, 256> palette{};
    std::vector<uint8_t> index;  // rows top first
    int32_t pixelsPerMetre = 2834;
};

struct PaletteRules {
    // Colours that must survive exactly, in the palette order wanted (pure black excluded).
    std::vector<Rgb> keys;
    // Entry that pure black takes when the picture or its pair uses it; -1: never in the palette.
    int blackEntry = 0;
    bool forceBlack = false;  // keep black in the palette even when no pixel uses it
};

// Reduces the picture to at most 256 colours. Key colours and pure black keep their exact values;
// no pixel that is not pure black is ever mapped onto pure black.
Indexed quantise(int width, int height, const std::vector<Rgb>& pixels, const PaletteRules& rules);

// File image: 14-byte file header, 40-byte info header, 1024-byte palette, rows bottom first.
std::vector<uint8_t> encodeBmp(const Indexed& img);
