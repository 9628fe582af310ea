// Our host's compositor: draws a gauge's element chain, in chain order, from the
// values of one evaluation and the chain's bitmaps, directly at any panel size.
// It knows the records through the kinds' drawing (kind_drawing.h) but nothing of
// hosted gauges or variables: the values say everything that changes from frame to frame.
//
//     Compositor compositor(module, chain);
//     Canvas picture = compositor.compose(values, {584, 684});
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/draw/bitmaps.h"
#include "host/draw/canvas.h"
#include "host/draw/kind_drawing.h"
#include "host/draw/sampling.h"
#include "host/play/values.h"

namespace host {

class Compositor {
public:
    // Prepares the pictures of every element from `bitmaps`, which must hold every
    // bitmap the chain draws (see bitmapsDrawnBy); a ModuleError names one missing.
    // `chain` must outlive the compositor. `panel` shows where nothing is drawn.
    Compositor(const std::vector<Element>& chain, const BitmapSet& bitmaps, Rgba panel = OpaqueBlack);
    // The same with the chain's bitmaps decoded from `module` for the preparation only.
    Compositor(const GaugeModule& module, const std::vector<Element>& chain)
        : Compositor(chain, BitmapSet(module, bitmapsDrawnBy(chain)))
    {
    }
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // The design picture's size: that of the first element's bitmap.
    PanelSize designSize() const { return design_; }

    // The picture at panel size for one evaluation of the chain (one entry per
    // element, in chain order). What depends only on the size is prepared at the
    // first frame of that size and kept for the few sizes drawn last (a page and a
    // second screen draw two in turn), as far as their pixels stay within a budget.
    Canvas compose(const ChainValues& values, PanelSize size);
    // The same, drawn in the compositor's own canvas and valid until the next call.
    // From one frame to the next at one size, only the pixels that elements draw, or
    // drew at the last frame, are drawn again: the cheap way to make frames.
    const Canvas& frame(const ChainValues& values, PanelSize size);

private:
    struct Panel;

    Panel& panelFor(PanelSize size);
    ElementPictures picturesOf(const Element& element) const;

    const std::vector<Element>& chain_;
    Rgba panel_;
    PanelSize design_;
    std::size_t fixedPrefix_ = 0;  // leading fixed images: drawn once per panel size
    std::map<std::pair<std::uint32_t, PictureUse>, SampledImage> pictures_;
    std::vector<std::unique_ptr<Panel>> prepared_;  // the sizes drawn last, the newest first
};

}  // namespace host
