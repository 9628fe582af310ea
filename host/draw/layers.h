// Pictures put on a panel of any size: the scale, the mapping that places an
// unturned picture, the picture at the panel's density, and the layers and window
// coverage that the compositor samples once for a panel size.
//
// Panel pixel (X, Y) shows the design point ((X + 0.5) / sx, (Y + 0.5) / sy), with
// (sx, sy) the panel's size over the design picture's.
#pragma once

#include <optional>

#include "host/draw/sampling.h"
#include "host/draw/spans.h"

namespace host {

struct PanelScale {
    double x = 1.0, y = 1.0;
};

// The design mapping of a picture placed unturned with its top-left corner at the
// design point (x, y).
Mapping placedAt(double x, double y, PanelScale scale);

// A picture as a panel samples it: the design picture itself, or, on a panel
// smaller than the design, the picture shrunk to the panel's density (so that thin
// lines do not break up). `design` must outlive it.
class PanelPicture {
public:
    PanelPicture(const SampledImage& design, PanelScale scale);

    const SampledImage& image() const { return shrunk_ ? *shrunk_ : *design_; }
    // A mapping into the design picture, made a mapping into image().
    Mapping map(const Mapping& design) const { return design.scaled(kx_, ky_); }

private:
    const SampledImage* design_;
    std::optional<SampledImage> shrunk_;
    double kx_ = 1.0, ky_ = 1.0;
};

// The picture placed with its top-left corner at the design point (x, y), sampled
// at the panel's scale: as a layer of panel pixels, or for a window, as how much of
// each panel pixel it lets through (its alpha). Neither is cut at the panel's edge.
Layer layerOf(const SampledImage& picture, double x, double y, PanelScale scale);
Coverage coverageOf(const SampledImage& window, double x, double y, PanelScale scale);

}  // namespace host
