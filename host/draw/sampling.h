// Bilinear sampling of a picture along runs of panel pixels: each panel pixel
// shows the picture at the point that an affine mapping gives for the pixel's
// centre. Fixed point and SSE2 inside a run, two pixels at a time; the run is
// clipped to the picture first, so nothing beyond the picture's edge is drawn and
// the inner loop needs no tests.
#pragma once

#include <cstdint>
#include <vector>

#include "host/draw/canvas.h"

namespace host {

// A picture prepared for sampling: RGBA, premultiplied (a pixel with alpha 0 is
// (0, 0, 0, 0)), and as packed words with its edge pixels repeated once around it,
// so that every point inside the picture has its four neighbours in memory.
struct SampledImage {
    Canvas picture;                     // premultiplied RGBA
    std::vector<std::uint32_t> padded;  // (width + 2) x (height + 2)
    // A few boxes [x0, x1) x [y0, y1) outside all of which every pixel is `surround`
    // (the colour of the top-left pixel): points whose neighbours all lie outside
    // them show that colour exactly, without mixing. None for a picture of one colour.
    struct ContentBox {
        int x0, y0, x1, y1;
    };
    static constexpr std::size_t MaxContentBoxes = 8;
    Rgba surround{};
    std::vector<ContentBox> content;
    bool fillsSurround = false;  // the boxes leave some of the picture out: worth filling there

    int width() const { return picture.width; }
    int height() const { return picture.height; }
};

// `picture` must be premultiplied.
SampledImage sampledImage(Canvas picture);

// The picture filtered down to about `scaleX` x `scaleY` of its size (each at most
// 1) with a tent filter, so that sampling it at that density does not alias.
SampledImage shrunk(const SampledImage& image, double scaleX, double scaleY);

// Where panel pixel (X, Y) looks in a picture: u = u0 + dudx X + dudy Y, likewise v,
// in picture pixels with the centre of pixel i at i + 0.5 (u = 0 is the left edge).
struct Mapping {
    double u0 = 0, dudx = 1, dudy = 0;
    double v0 = 0, dvdx = 0, dvdy = 1;

    // The same place in a copy of the picture scaled by (kx, ky).
    Mapping scaled(double kx, double ky) const;
    // The same mapping for a canvas whose pixel (0, 0) is panel pixel (x, y).
    Mapping from(int x, int y) const;
};

// Draws runs of panel pixels from `image` through `map`: the pixels whose mapped
// point lies inside the picture (0 <= u < width, 0 <= v < height), each sample
// replacing what the panel showed there. What is the same for every run
// (reciprocals, fixed-point steps) is worked out once.
class Sampler {
public:
    Sampler(const SampledImage& image, const Mapping& map);

    // Panel row `y`, columns [x0, x1). `coverage`, where given, holds one byte per
    // column of the run (0 to 255): how much of each pixel the result takes; null
    // means every pixel wholly.
    void run(Canvas& canvas, int y, int x0, int x1, const std::uint8_t* coverage = nullptr) const;

private:
    struct Axis {
        double step = 0, reciprocal = 0;  // per panel column; reciprocal 0 where the step is 0
        std::int32_t fixedStep = 0;
    };
    // Whether the points k = first and k = last of a run starting at (u, v) lie in the box.
    bool inBox(double u, double v, int first, int last, double left, double top, double right, double bottom) const;

    const SampledImage& image_;
    Mapping map_;
    Axis u_, v_;
};

}  // namespace host
