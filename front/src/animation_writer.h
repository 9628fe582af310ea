// An animated WebP built frame by frame with libwebp's animation encoder, lossless
// so that the digits stay crisp. A frame equal to the one before it is folded into
// that frame by the encoder (it shows for longer), so holds cost nothing. The file
// is written under a temporary name beside the target and renamed into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct WebPAnimEncoder;

class AnimationWriter {
public:
    AnimationWriter(int width, int height);
    ~AnimationWriter();
    AnimationWriter(const AnimationWriter&) = delete;
    AnimationWriter& operator=(const AnimationWriter&) = delete;

    // A frame of RGBA pixels that starts showing at `timestampMs`.
    void add(const std::uint8_t* rgba, int timestampMs);
    // Ends the last frame at `endMs` and writes the file ("-": standard output); the bytes written, or a
    // std::runtime_error that says why not.
    std::size_t finish(int endMs, const std::string& path);

private:
    int width_, height_;
    WebPAnimEncoder* encoder_;
};
