// Panel pixels as runs along rows, indexed by row: how much of each pixel a window
// lets through (Coverage), pictures sampled once at panel size (Layer), and the
// drawing of those, leaving out what a sprite drawn later in the frame is sure to
// cover (Occluder).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "host/draw/canvas.h"

namespace host {

// Runs of one kind, pushed row by row in ascending order, found by row.
template <class Run>
class RowRuns {
public:
    void push(int y, const Run& run)
    {
        if (starts_.empty()) {
            y0_ = y;
            starts_ = {0, 0};
        }
        while (y > y0_ + static_cast<int>(starts_.size()) - 2)
            starts_.push_back(static_cast<std::uint32_t>(runs_.size()));
        runs_.push_back(run);
        starts_.back() = static_cast<std::uint32_t>(runs_.size());
    }
    // The runs on row y, left to right.
    std::span<const Run> row(int y) const
    {
        const long r = static_cast<long>(y) - y0_;
        if (r < 0 || r + 1 >= static_cast<long>(starts_.size()))
            return {};
        return {runs_.data() + starts_[r], runs_.data() + starts_[r + 1]};
    }
    int firstRow() const { return y0_; }
    int endRow() const { return starts_.empty() ? y0_ : y0_ + static_cast<int>(starts_.size()) - 1; }
    const std::vector<Run>& all() const { return runs_; }

private:
    int y0_ = 0;
    std::vector<std::uint32_t> starts_;  // row r's runs are runs_[starts_[r], starts_[r + 1])
    std::vector<Run> runs_;
};

// A rectangle of panel pixels, [x0, x1) x [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Stretches [x0, x1) of panel rows, each row's in order and apart.
struct Span {
    int x0, x1;
};
using Spans = RowRuns<Span>;

// Each row's stretches (rows[y] for panel row y) in order, overlapping ones merged.
Spans mergedSpans(std::vector<std::vector<Span>>& rows);

// How much of each panel pixel a window lets through: whole runs, and runs of
// partly covered pixels (along its edges at sizes other than the design size).
struct Coverage {
    struct Run {
        int x0, x1;
        int partial;  // where the run's amounts start in `amounts`; -1 for whole pixels
    };
    RowRuns<Run> runs;
    std::vector<std::uint8_t> amounts;  // 1 to 254
};

// A picture sampled once at panel size, premultiplied, as runs: one opaque colour
// (filled), opaque pixels (copied) and partly transparent ones (drawn over what
// lies below). Transparent pixels are left out.
struct Layer {
    enum class Kind : std::uint8_t { Fill, Copy, Over };
    struct Run {
        int x0, x1;
        Kind kind;
        std::uint32_t at;  // the run's pixels are pixels[at, at + x1 - x0); a Fill run's colour is pixels[at]
    };
    RowRuns<Run> runs;
    std::vector<Rgba> pixels;
    Box bounds;  // around every run
};

// The runs of a premultiplied picture whose pixel (0, 0) is panel pixel (x, y).
Layer layerFrom(const Canvas& picture, int x, int y);
// The runs where a window picture (alpha: how much of each pixel it lets through)
// whose pixel (0, 0) is panel pixel (x, y) lets anything through.
Coverage coverageFrom(const Canvas& window, int x, int y);

// Panel pixels that a sprite drawn later in the frame is sure to replace: the whole
// runs of its window, and where it has `chords`, only their columns [first, end) on
// each of the window's rows (a disc about its pivot).
struct Occluder {
    const Coverage* window = nullptr;
    const std::vector<std::pair<int, int>>* chords = nullptr;
};
using Occluders = std::span<const Occluder>;

// The stretches of one panel row that occluders hide, in order and apart.
class HiddenRow {
public:
    HiddenRow(Occluders hidden, int y);

    // Calls draw(a, b) for each stretch [a, b) of [x0, x1) that is not hidden.
    template <class Draw>
    void visible(int x0, int x1, Draw&& draw) const;

private:
    struct Stretch {
        int a, b;
    };
    static constexpr int MaxStretches = 16;  // beyond that, the rest are drawn over: a waste, never a fault
    Stretch stretches_[MaxStretches];
    int count_ = 0;
};

// Draws `layer` moved by (dx, dy) panel pixels, except where hidden.
void drawLayer(Canvas& canvas, const Layer& layer, int dx, int dy, Occluders hidden = {});
// Draws an opaque `layer` (not moved) within `within`, and within `boxes` except
// where hidden (a pixel in both is drawn twice, which changes nothing).
void drawLayerWithin(Canvas& canvas, const Layer& layer, const Spans& within, std::span<const Box> boxes,
                     Occluders hidden);

// What occluders leave visible of spans, and of a window's coverage.
Spans visibleSpans(const Spans& spans, Occluders hidden);
Coverage visibleCoverage(const Coverage& window, Occluders hidden);
// Draws `layer` moved by (dx, dy) where `window` lets it through, each pixel as much
// as the window covers it, except where hidden.
void drawLayerThrough(Canvas& canvas, const Layer& layer, int dx, int dy, const Coverage& window,
                      Occluders hidden = {});

// ---------------------------------------------------------------- inline

template <class Draw>
void HiddenRow::visible(int x0, int x1, Draw&& draw) const
{
    int at = x0;
    for (int i = 0; i < count_ && at < x1; ++i) {
        const Stretch& hidden = stretches_[i];
        if (hidden.b <= at)
            continue;
        if (hidden.a >= x1)
            break;
        if (hidden.a > at)
            draw(at, hidden.a);
        at = hidden.b;
    }
    if (at < x1)
        draw(at, x1);
}

}  // namespace host
