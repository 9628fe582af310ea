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

// Each state composed with the session's gauge (installed), its variables set over
// the session's, resized to cellWidth x cellHeight (0: the design size). The
// session's variables are as they were afterwards.
std::vector<Canvas> composeStates(GaugeSession& session, Compositor& compositor, const std::vector<GalleryState>& states,
                                  int cellWidth = 0, int cellHeight = 0);

// The cells (all of one size) in a grid, each with its caption under it.
Canvas layOutGallery(const std::vector<Canvas>& cells, const std::vector<std::string>& captions);

// composeStates, laid out with the states' captions.
Canvas composeGallery(GaugeSession& session, Compositor& compositor, const std::vector<GalleryState>& states,
                      int cellWidth = 0, int cellHeight = 0);

// Writes `text` in a small blocky font, `scale` canvas pixels per font pixel.
void drawCaption(Canvas& canvas, int x, int y, const std::string& text, int scale, Rgba colour);

}  // namespace host
