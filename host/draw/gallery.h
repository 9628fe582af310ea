// A gallery of instrument states in one picture: each state composed at one panel
// size with a caption under it, in a grid, to show what the instrument does.
#pragma once

#include <string>
#include <vector>

#include "host/draw/canvas.h"

namespace host {

inline constexpr int GalleryColumns = 5;
inline constexpr int GalleryCaptionHeight = 28;
inline constexpr int GalleryGap = 10;  // between cells and around the grid

// Pictures of one size in the gallery's grid, each with its caption under it.
Canvas layOutGallery(const std::vector<Canvas>& pictures, const std::vector<std::string>& captions);

// Writes `text` in a small blocky font, `scale` canvas pixels per font pixel.
void drawCaption(Canvas& canvas, int x, int y, const std::string& text, int scale, Rgba colour);

}  // namespace host
