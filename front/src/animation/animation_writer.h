// An animated WebP built frame by frame with libwebp's animation encoder. Its frames
// are lossless WebP, so the digits stay crisp: either every picture exactly as drawn,
// or (near-lossless, the default) each picture changing only the pixels that a
// FrameBudget says must change, which makes a flight's file several times smaller. A
// frame equal to the one before it is folded into that frame by the encoder (it
// shows for longer), so holds cost nothing. The file is written under a temporary
// name beside the target and renamed into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "animation/frame_budget.h"

struct WebPAnimEncoder;

class AnimationWriter {
public:
    enum class Encoding { NearLossless, Lossless };

    AnimationWriter(int width, int height, Encoding encoding = Encoding::NearLossless);
    ~AnimationWriter();
    AnimationWriter(const AnimationWriter&) = delete;
    AnimationWriter& operator=(const AnimationWriter&) = delete;

    // A frame of RGBA pixels that starts showing at `timestampMs`; the first frame,
    // and one added `exactly`, is shown as drawn whatever the encoding.
    void add(const std::uint8_t* rgba, int timestampMs, bool exactly = false);
    // Ends the last frame at `endMs` and writes the file ("-": standard output); the bytes written, or a
    // std::runtime_error that says why not.
    std::size_t finish(int endMs, const std::string& path);

private:
    int width_, height_;
    WebPAnimEncoder* encoder_;
    std::optional<FrameBudget> budget_;  // near-lossless
};
