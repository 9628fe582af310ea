// A gallery of instrument states in one picture: each state composed at design
// size with a caption under it, in a grid, to show what the instrument does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/draw/canvas.h"
#include "host/draw/compositor.h"

namespace host {

struct GalleryState {
    std::string caption;
    std::vector<std::pair<std::uint32_t, double>> variables;  // set over our default state
};

// Heading sweep, course pointer and bar, drums rolling, each flag, glideslope travel.
const std::vector<GalleryState>& galleryStates();

inline constexpr int GalleryColumns = 5;
inline constexpr int GalleryCaptionHeight = 28;
inline constexpr int GalleryGap = 10;  // between cells and around the grid

// Composes every state with the session's gauge (installed) and lays them out.
Canvas composeGallery(GaugeSession& session, Compositor& compositor, const std::vector<GalleryState>& states);

// Writes `text` in a small blocky font, `scale` canvas pixels per font pixel.
void drawCaption(Canvas& canvas, int x, int y, const std::string& text, int scale, Rgba colour);

}  // namespace host
