/*
 * Chooses which pixels of the shown picture to change so that it stays within a squared-error
 * budget of the exact frame. The picture in shown_ carries over between calls and is compared
 * afresh with each exact frame, so old errors count again in full. Pixels too far off in one
 * channel must change; a histogram ranks the others, and the smallest errors stay while the budget
 * lasts.
 */
#include "animation/frame_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Above the sum of any unforced pixel, so a forced one passes the `>= threshold` test whatever the
// threshold.
constexpr std::uint32_t Forced = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t LargestUnforced = 3 * FrameBudget::MaxPixelError * FrameBudget::MaxPixelError;

// The largest sum of squared channel errors of a picture within `psnr` dB.
double errorBudget(std::size_t pixels, double psnr)
{
    // At 40 dB the divisor is 10000, which allows 195075 / 10000, about 19.5, per pixel on
    // average.
    return 3.0 * static_cast<double>(pixels) * 255 * 255 / std::pow(10.0, psnr / 10);
}

}  // namespace

FrameBudget::FrameBudget(int width, int height)
    : pixels_(static_cast<std::size_t>(width) * height), shown_(pixels_ * 4), error_(pixels_),
      histogram_(LargestUnforced + 1)
{
}

// The result points into shown_, so the next call overwrites it.
const std::uint8_t* FrameBudget::next(const std::uint8_t* exact, bool whole)
{
    if (!started_ || whole) {
        std::memcpy(shown_.data(), exact, shown_.size());
        started_ = true;
        return shown_.data();
    }
    std::fill(histogram_.begin(), histogram_.end(), 0);
    double unforced = 0;
    bool anyForced = false;
    for (std::size_t i = 0; i < pixels_; ++i) {
        const std::uint8_t* want = exact + 4 * i;
        const std::uint8_t* have = &shown_[4 * i];
        std::uint32_t squared = 0;
        // Alpha can force a change but is not part of the squared sum.
        int worst = std::abs(want[3] - have[3]);
        for (int c = 0; c < 3; ++c) {
            const int difference = want[c] - have[c];
            squared += static_cast<std::uint32_t>(difference * difference);
            worst = std::max(worst, std::abs(difference));
        }
        if (worst > MaxPixelError) {
            error_[i] = Forced;
            anyForced = true;
        } else {
            error_[i] = squared;
            ++histogram_[squared];
            unforced += squared;
        }
    }
    const double budget = errorBudget(pixels_, BudgetPsnr);
    if (!anyForced && unforced <= budget)
        return shown_.data();
    // The smallest errors stay, as many as the budget holds; every pixel from
    // `threshold` up changes.
    double kept = 0;
    // With a budget of 10 and 4 pixels of error 1, 2 of error 2 and 5 of error 3, kept reaches 4,
    // then 8, and 8 + 15 is too much: the threshold is 3. If all of them fit, it ends at
    // LargestUnforced + 1 and only forced pixels change.
    std::uint32_t threshold = 1;
    for (; threshold <= LargestUnforced; ++threshold) {
        const double errors = static_cast<double>(threshold) * histogram_[threshold];
        if (kept + errors > budget)
            break;
        kept += errors;
    }
    for (std::size_t i = 0; i < pixels_; ++i) {
        if (error_[i] >= threshold)
            std::memcpy(&shown_[4 * i], exact + 4 * i, 4);
    }
    return shown_.data();
}

double psnrRgb(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels)
{
    double squared = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double difference = static_cast<double>(a[4 * i + c]) - b[4 * i + c];
            squared += difference * difference;
        }
    }
    // Equal pictures would otherwise divide by zero.
    if (squared == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(3.0 * static_cast<double>(pixels) * 255 * 255 / squared);
}
