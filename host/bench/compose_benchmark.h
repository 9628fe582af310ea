// How fast our host makes a frame: one evaluation of the chain and the picture
// composed from its values, at the design size and directly at 2x and 4x, and the
// PNG encoding of a design-size picture.
#pragma once

#include "host/bench/benchmark.h"

namespace host {

// Frames at 292 x 342, 584 x 684 and 1168 x 1368 (for this gauge; the design size
// and twice and four times it in general): each frame stores a new heading,
// evaluates the chain into the values kept from the last frame and draws the
// compositor's frame from them. The hosted gauge's state is our default.
std::vector<Figure> measureFrames(HostedGauge& hosted, int rounds);

// One design-size picture of our default state encoded as PNG.
std::vector<Figure> measurePngEncoding(HostedGauge& hosted, int rounds);

}  // namespace host
