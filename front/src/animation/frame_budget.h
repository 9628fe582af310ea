// Near-lossless frames for an animation. Each picture of a flight is compared with
// the picture the viewer shows at that moment, and only the pixels that must change
// do: every pixel more than MaxPixelError off in a channel, then the worst of the
// rest until the picture is within BudgetPsnr of the exact one. The pixels left as
// they were cost the encoder nothing, and a picture that is close enough as a whole
// is not changed at all, so the frame before it just shows longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FrameBudget {
public:
    static constexpr double BudgetPsnr = 41;  // dB, of the RGB channels
    static constexpr int MaxPixelError = 8;  // of 255, in any channel

    FrameBudget(int width, int height);

    // The picture to show for `exact` (RGBA), valid until the next call. The first
    // picture, and any with `whole`, is shown exactly.
    const std::uint8_t* next(const std::uint8_t* exact, bool whole = false);

private:
    std::size_t pixels_;
    bool started_ = false;
    std::vector<std::uint8_t> shown_;
    std::vector<std::uint32_t> error_;      // per pixel: the squared RGB error, or Forced
    std::vector<std::uint32_t> histogram_;  // pixels by squared error, for those not forced
};

// The peak signal-to-noise ratio of two RGBA pictures over their RGB channels, in dB;
// infinity for equal pictures.
double psnrRgb(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels);
