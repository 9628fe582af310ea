/*
 * Resamples a canvas to another size and copies one canvas into another. Resampling works one axis
 * at a time: the weights of each axis are worked out once, applied along the rows into a float
 * buffer, then down its columns, so values are rounded to bytes only at the end. The four channels
 * are filtered alike and independently, alpha included. Pasting overwrites pixels, without
 * blending.
 */
#include "host/draw/canvas.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// For each target index along one axis, the source indices and weights (summing
// to 1) of a tent filter whose radius is one pixel of whichever side is coarser.
struct Taps {
    std::vector<int> first;      // per target index: offset into index/weight
    std::vector<int> count;
    std::vector<int> index;
    std::vector<float> weight;
};

// Shrinking 4 pixels to 2 gives scale 0.5 and radius 2; target 0 has its centre at 0.5 and reaches
// sources -1 to 2 with weights 0.25, 0.75, 0.75, 0.25, which divided by their total of 2 become
// 0.125, 0.375, 0.375, 0.125.
Taps taps(int sourceSize, int targetSize)
{
    Taps taps;
    const double scale = static_cast<double>(targetSize) / sourceSize;
    const double radius = scale < 1.0 ? 1.0 / scale : 1.0;  // in source pixels
    for (int t = 0; t < targetSize; ++t) {
        const double centre = (t + 0.5) / scale - 0.5;  // in source pixel-centre coordinates
        // The tent is zero at exactly one radius from the centre, so both ends are left out.
        const int lo = static_cast<int>(std::floor(centre - radius)) + 1;
        const int hi = static_cast<int>(std::ceil(centre + radius)) - 1;
        taps.first.push_back(static_cast<int>(taps.index.size()));
        double total = 0.0;
        std::vector<double> weights;
        for (int s = lo; s <= hi; ++s) {
            const double w = std::max(0.0, 1.0 - std::abs(s - centre) / radius);
            weights.push_back(w);
            total += w;
        }
        int used = 0;
        for (int s = lo; s <= hi; ++s) {
            const double w = weights[s - lo];
            if (w <= 0.0)
                continue;
            // Indices beyond an edge repeat the edge pixel and keep their weight, so one index can
            // occur twice in a run and the weights still sum to 1.
            taps.index.push_back(std::clamp(s, 0, sourceSize - 1));
            taps.weight.push_back(static_cast<float>(w / total));
            ++used;
        }
        taps.count.push_back(used);
    }
    return taps;
}

std::uint8_t channel(float value)
{
    // Adding a half before the cast truncates rounds to nearest; the clamp comes first because
    // casting a float outside the byte's range is undefined.
    return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

}  // namespace

Canvas resized(const Canvas& source, int width, int height)
{
    if (width == source.width && height == source.height)
        return source;
    const Taps across = taps(source.width, width);
    const Taps down = taps(source.height, height);

    // Rows first (source height x target width, in floats), then columns.
    std::vector<float> rows(static_cast<std::size_t>(source.height) * width * 4);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum[4] = {};
            for (int k = 0; k < across.count[x]; ++k) {
                const Rgba& p = source.at(across.index[across.first[x] + k], y);
                const float w = across.weight[across.first[x] + k];
                sum[0] += w * p.r;
                sum[1] += w * p.g;
                sum[2] += w * p.b;
                sum[3] += w * p.a;
            }
            std::copy(sum, sum + 4, &rows[(static_cast<std::size_t>(y) * width + x) * 4]);
        }
    }
    Canvas target(width, height, Rgba{});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum[4] = {};
            for (int k = 0; k < down.count[y]; ++k) {
                const float* p = &rows[(static_cast<std::size_t>(down.index[down.first[y] + k]) * width + x) * 4];
                const float w = down.weight[down.first[y] + k];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w * p[c];
            }
            target.at(x, y) = {channel(sum[0]), channel(sum[1]), channel(sum[2]), channel(sum[3])};
        }
    }
    return target;
}

void paste(Canvas& target, const Canvas& source, int x, int y)
{
    // A negative y skips the source rows above the target: at y = -3 the copy starts with source
    // row 3 in target row 0.
    for (int row = std::max(0, -y); row < source.height && y + row < target.height; ++row) {
        for (int col = std::max(0, -x); col < source.width && x + col < target.width; ++col)
            target.at(x + col, y + row) = source.at(col, row);
    }
}

}  // namespace host
