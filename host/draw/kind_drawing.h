// How each kind of element is drawn: the drawing table, one entry for each kind
// of the kind table (host/load/kinds.h). An entry says how the kind's pictures are
// sampled and prepares an element for a panel size; the prepared element places
// itself at each frame from its values and draws. The compositor knows no kind.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "host/draw/frame_plan.h"
#include "host/draw/layers.h"
#include "host/draw/spans.h"
#include "host/play/values.h"

namespace host {

// How a bitmap is made ready for sampling: every pixel opaque; pure black left out;
// or, for a mask or window, let through exactly where it is (1, 1, 1).
enum class PictureUse { Opaque, BlackTransparent, Window };

// An element's design pictures, ready for sampling: its own and its companion's.
struct ElementPictures {
    const SampledImage* own = nullptr;
    const SampledImage* companion = nullptr;  // null where its kind has none
};

// One element prepared for one panel size.
class ElementDrawing {
public:
    virtual ~ElementDrawing() = default;
    // Adds the panel pixels it may draw whatever its values (rows[y] for panel row
    // y); one that moves adds none and says at each frame where it is.
    virtual void fixedArea(std::vector<std::vector<Span>>& rows) const = 0;
    // Works out this frame's placement from its values, before anything is drawn,
    // and tells `plan` where it moves or what it is sure to cover. `index` is its
    // place in the chain.
    virtual void place(const ElementValues&, std::size_t /*index*/, FramePlan&) {}
    // What the occluders drawn after it leave of it: told when those change.
    virtual void hiddenBy(Occluders) {}
    // Draws it for its values, except where `hidden`.
    virtual void draw(const ElementValues& values, Canvas& canvas, Occluders hidden) const = 0;
};

struct KindDrawing {
    std::uint32_t kind;
    bool fixed;       // draws the same at every frame: a leading run of them is drawn once into the base
    bool keepsBlack;  // draws black pixels even where drawFlags asks for them to be left out
    std::unique_ptr<ElementDrawing> (*prepare)(const Element& element, const ElementPictures& pictures,
                                               PanelScale scale);
};

// The drawing of a kind of the kind table.
const KindDrawing& drawingOf(std::uint32_t kind);

// How an element's own picture, and its companion, are sampled.
PictureUse ownUse(const Element& element);
PictureUse companionUse(const Element& element);

// The preparations of the kinds drawn in files of their own (the others are in kind_drawing.cpp).
std::unique_ptr<ElementDrawing> prepareSprite(const Element&, const ElementPictures&, PanelScale);

// ---------------------------------------------------------------- for the kinds' drawing

// A pixel offset from a value, or false when the value cannot place anything.
inline bool wholePixels(double value, int& out)
{
    if (!std::isfinite(value) || std::abs(value) > 1e6)
        return false;
    out = static_cast<int>(std::floor(value + 0.5));
    return true;
}

// A design offset in whole panel pixels, the nearest (halves up).
inline int panelPixels(int designPixels, double scale)
{
    return static_cast<int>(std::floor(designPixels * scale + 0.5));
}

// Adds the runs of a layer or a coverage to `rows`.
template <class Runs>
void addRuns(std::vector<std::vector<Span>>& rows, const Runs& runs)
{
    for (int y = runs.firstRow(); y < runs.endRow(); ++y) {
        for (const auto& run : runs.row(y)) {
            if (y >= 0 && y < static_cast<int>(rows.size()))
                rows[y].push_back({run.x0, run.x1});
        }
    }
}

}  // namespace host
