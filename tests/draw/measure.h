// Measurements on composed pictures: where bright features stand, which strip
// rows a window shows, how much of a picture is drawn where it belongs.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "host/draw/canvas.h"

namespace measure {

inline double luminance(const host::Rgba& p)
{
    return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
}

// The centroid column of pixels brighter than `threshold` on rows y0..y1 and columns x0..x1 (inclusive);
// NaN when there are none.
inline double brightColumn(const host::Canvas& c, int x0, int x1, int y0, int y1, double threshold = 200)
{
    double sum = 0, count = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (luminance(c.at(x, y)) > threshold) {
                sum += x;
                ++count;
            }
    return count > 0 ? sum / count : std::nan("");
}

// Direction, in degrees clockwise from the top, of the bright pixels whose centres lie between
// radius r0 and r1 of the point (cx, cy), and within `halfWidth` degrees of `around` (all
// directions by default); NaN when there are none.
inline double brightBearing(const host::Canvas& c, double cx, double cy, double r0, double r1, double around = 0,
                            double halfWidth = 180, double threshold = 200)
{
    double sx = 0, sy = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = std::hypot(dx, dy);
            if (r < r0 || r > r1 || luminance(c.at(x, y)) <= threshold)
                continue;
            const double bearing = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
            const double off = std::fmod(std::abs(bearing - around) + 720.0, 360.0);
            if (std::min(off, 360.0 - off) > halfWidth)
                continue;
            sx += dx / r;
            sy += dy / r;
        }
    if (sx == 0 && sy == 0)
        return std::nan("");
    const double degrees = std::atan2(sx, -sy) * 180.0 / std::numbers::pi;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// The smallest difference between two directions, degrees.
inline double angleBetween(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// The strip rows o (0 to strip height - window height) for which the window at (x, y), `width` by
// `height`, shows strip rows o to o + height - 1 pixel for pixel.
inline std::vector<int> stripRowsShown(const host::Canvas& c, const host::Canvas& strip, int x, int y, int height)
{
    std::vector<int> found;
    for (int o = 0; o + height <= strip.height; ++o) {
        bool same = true;
        for (int r = 0; r < height && same; ++r)
            for (int col = 0; col < strip.width && same; ++col)
                same = c.at(x + col, y + r) == strip.at(col, o + r);
        if (same)
            found.push_back(o);
    }
    return found;
}

// The share of the picture's pixels that are not pure black and that the canvas shows
// unchanged with the picture's top-left corner at (x, y).
inline double drawnShare(const host::Canvas& c, const host::Canvas& picture, int x, int y)
{
    double painted = 0, shown = 0;
    for (int r = 0; r < picture.height; ++r)
        for (int col = 0; col < picture.width; ++col) {
            const host::Rgba& p = picture.at(col, r);
            if (p.r == 0 && p.g == 0 && p.b == 0)
                continue;
            ++painted;
            shown += c.at(x + col, y + r) == p ? 1 : 0;
        }
    return painted > 0 ? shown / painted : std::nan("");
}

}  // namespace measure
