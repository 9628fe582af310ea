// Two pictures of the same state compared pixel by pixel, and a picture of where
// they differ: `gaugehost diff` shows two builds of a gauge this way.
#pragma once

#include "host/draw/canvas.h"

namespace host {

struct PictureDifference {
    long long pixels = 0;  // pixels whose colour differs in any channel
    int largest = 0;       // the largest difference of one channel, 0 to 255
    double mean = 0;       // the mean of each differing pixel's largest channel difference
};

// Both pictures must have one size (a std::invalid_argument otherwise).
PictureDifference compare(const Canvas& a, const Canvas& b);

// `a` dimmed to a third, with each differing pixel in red, brighter the larger its
// difference (at least half bright, so that a difference of one shows).
Canvas differenceMap(const Canvas& a, const Canvas& b);

}  // namespace host
