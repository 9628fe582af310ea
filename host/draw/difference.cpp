/*
 * Measures how far two pictures differ and draws where they do. Both functions pair the pixels in
 * storage order and rate each pair by its largest channel difference, so a change in alpha alone
 * counts; unequal sizes are refused before any pixel is read.
 */
#include "host/draw/difference.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace host {

namespace {

int channelDifference(const Rgba& p, const Rgba& q)
{
    return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
}

void requireOneSize(const Canvas& a, const Canvas& b)
{
    if (a.width != b.width || a.height != b.height)
        throw std::invalid_argument("the two pictures differ in size: " + std::to_string(a.width) + " x " +
                                    std::to_string(a.height) + " and " + std::to_string(b.width) + " x " +
                                    std::to_string(b.height));
}

}  // namespace

PictureDifference compare(const Canvas& a, const Canvas& b)
{
    requireOneSize(a, b);
    PictureDifference difference;
    long long sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int amount = channelDifference(a.pixels[i], b.pixels[i]);
        if (amount == 0)
            continue;
        ++difference.pixels;
        sum += amount;
        difference.largest = std::max(difference.largest, amount);
    }
    // Only differing pixels enter the mean: amounts 0, 10 and 30 give 2 pixels, largest 30, mean
    // 20. Equal pictures keep a mean of 0 instead of dividing by zero.
    if (difference.pixels > 0)
        difference.mean = static_cast<double>(sum) / static_cast<double>(difference.pixels);
    return difference;
}

Canvas differenceMap(const Canvas& a, const Canvas& b)
{
    requireOneSize(a, b);
    Canvas map(a.width, a.height, OpaqueBlack);
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int amount = channelDifference(a.pixels[i], b.pixels[i]);
        const Rgba& p = a.pixels[i];
        // Red runs from 128 for a difference of 1 to 128 + 127 = 255 for the largest, so it fits
        // the byte.
        map.pixels[i] = amount == 0 ? Rgba{static_cast<std::uint8_t>(p.r / 3), static_cast<std::uint8_t>(p.g / 3),
                                           static_cast<std::uint8_t>(p.b / 3), 255}
                                    : Rgba{static_cast<std::uint8_t>(128 + amount / 2), 0, 0, 255};
    }
    return map;
}

}  // namespace host
