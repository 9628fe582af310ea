// Our host's compositor: draws a gauge's element chain, in chain order, into the
// design picture (the size of the first element's bitmap), from the values that
// one evaluation of the chain gives. Every bitmap the chain needs is loaded and
// decoded once, when the compositor is made.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/draw/canvas.h"
#include "host/play/evaluate.h"
#include "host/play/session.h"

namespace host {

// A bitmap decoded for drawing. Runs [x0, x1) on each row, top row first, say
// where its window pixels (1, 1, 1) lie, for a mask, and where it is not pure
// black, for drawing with black left out. `padded` is the image as packed RGBA
// words with its edge pixels repeated once around it, for bilinear sampling.
struct Picture {
    struct Run {
        int y, x0, x1;
    };
    Canvas image;
    std::vector<Run> window;
    std::vector<Run> painted;
    std::vector<std::uint32_t> padded;  // (width + 2) x (height + 2)
};

class Compositor {
public:
    // Loads the pictures of every element; a ModuleError names a missing or bad bitmap.
    // `panel` is what shows where nothing is drawn.
    explicit Compositor(GaugeSession& session, Rgba panel = OpaqueBlack);

    int width() const { return width_; }
    int height() const { return height_; }

    // Evaluates the chain with the session's variables and draws it.
    Canvas compose();
    void compose(Canvas& into);

    // Draws already evaluated values (one entry per element, in chain order).
    void draw(const std::vector<ElementValues>& values, Canvas& into) const;

private:
    const Picture* picture(std::uint32_t id) const;
    void drawElement(const ElementValues& values, Canvas& canvas) const;

    GaugeSession& session_;
    Rgba panel_;
    int width_ = 0;
    int height_ = 0;
    std::map<std::uint32_t, Picture> pictures_;
};

}  // namespace host
