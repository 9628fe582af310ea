#include "host/draw/compositor.h"

#include <algorithm>
#include <stdexcept>

namespace host {

using namespace gauge;

namespace {

constexpr Rgba WindowColour{1, 1, 1, 255};

// The bitmap as premultiplied RGBA for sampling: every pixel opaque; pure black
// left out (alpha 0); or, for a window, alpha 255 exactly where it is (1, 1, 1).
Canvas forSampling(const Bitmap& bitmap, PictureUse use)
{
    Canvas picture(bitmap.width, bitmap.height, Rgba{});
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const Rgb& c = bitmap.rgb(x, y);
            const Rgba p{c[0], c[1], c[2], 255};
            if (use == PictureUse::Window)
                picture.at(x, y) = p == WindowColour ? Rgba{255, 255, 255, 255} : Rgba{};
            else if (!(use == PictureUse::BlackTransparent && c[0] == 0 && c[1] == 0 && c[2] == 0))
                picture.at(x, y) = p;
        }
    }
    return picture;
}

}  // namespace

// One panel size: what depends on the size alone, prepared at its first frame, and
// what each frame works out before drawing.
struct Compositor::Panel {
    PanelSize size;
    Layer base;  // the panel colour and the leading fixed images
    // One per element; none for one without a picture, nor for those drawn into the base.
    std::vector<std::unique_ptr<ElementDrawing>> elements;
    Spans changing;         // where elements other than moving ones draw: the base is drawn again there
    Spans restoreChanging;  // of those, where this frame's occluders leave the base in view
    Canvas frame;
    bool framed = false;  // `frame` holds the last frame
    FramePlan plan;
};

Compositor::Compositor(const std::vector<Element>& chain, const BitmapSet& bitmaps, Rgba panel)
    : chain_(chain), panel_(panel)
{
    auto add = [&](std::uint32_t id, PictureUse use) {
        const auto key = std::pair{id, use};
        if (!pictures_.contains(key))
            pictures_.emplace(key, sampledImage(forSampling(bitmaps.at(id), use)));
    };
    for (const Element& element : chain_) {
        const std::vector<std::uint32_t> ids = bitmapsDrawnBy(element);
        if (ids.empty())
            continue;
        add(ids[0], ownUse(element));
        if (ids.size() > 1)
            add(ids[1], companionUse(element));
    }
    if (chain_.empty())
        throw ModuleError("the element chain is empty");
    const ElementHeader& first = *chain_.front().head;
    const Bitmap* sizer = first.bitmapId == 0 ? nullptr : bitmaps.find(first.bitmapId);
    if (sizer == nullptr)
        throw ModuleError("the first element of the chain has no bitmap to set the picture's size");
    design_ = {sizer->width, sizer->height};
    while (fixedPrefix_ < chain_.size() && drawingOf(chain_[fixedPrefix_].head->kind).fixed)
        ++fixedPrefix_;
}

Compositor::~Compositor() = default;

ElementPictures Compositor::picturesOf(const Element& element) const
{
    const std::vector<std::uint32_t> ids = bitmapsDrawnBy(element);
    if (ids.empty())
        return {};
    return {&pictures_.at({ids[0], ownUse(element)}),
            ids.size() > 1 ? &pictures_.at({ids[1], companionUse(element)}) : nullptr};
}

Compositor::Panel& Compositor::panelFor(PanelSize size)
{
    const auto found =
        std::find_if(prepared_.begin(), prepared_.end(), [&](const auto& kept) { return kept->size == size; });
    if (found != prepared_.end()) {
        std::rotate(prepared_.begin(), found, found + 1);
        return *prepared_.front();
    }
    // A panel holds several pictures of its size: the others are kept only while all
    // of them together stay within the budget, and are let go before the new one is made.
    constexpr std::size_t MostPanels = 4;
    constexpr std::int64_t MostPixels = 12 << 20;
    const auto pixels = [](PanelSize each) { return std::int64_t{each.width} * each.height; };
    std::int64_t held = pixels(size);
    std::size_t keep = 0;
    while (keep < prepared_.size() && keep + 1 < MostPanels && held + pixels(prepared_[keep]->size) <= MostPixels)
        held += pixels(prepared_[keep++]->size);
    prepared_.resize(keep);
    auto panel = std::make_unique<Panel>();
    panel->size = size;
    const PanelScale scale{static_cast<double>(size.width) / design_.width,
                           static_cast<double>(size.height) / design_.height};
    Canvas base(size.width, size.height, panel_);
    // Where the later elements draw at fixed places (moving ones say at each frame where
    // they are): at every frame the base is drawn again there, and only there.
    std::vector<std::vector<Span>> changing(size.height);
    panel->elements.resize(chain_.size());
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        const Element& element = chain_[i];
        const ElementPictures pictures = picturesOf(element);
        if (pictures.own == nullptr)
            continue;
        std::unique_ptr<ElementDrawing> drawing = drawingOf(element.head->kind).prepare(element, pictures, scale);
        if (i < fixedPrefix_) {
            drawing->draw(ElementValues{}, base, {});
            continue;
        }
        drawing->fixedArea(changing);
        panel->elements[i] = std::move(drawing);
    }
    panel->base = layerFrom(base, 0, 0);
    panel->changing = mergedSpans(changing);
    panel->frame = Canvas(size.width, size.height, panel_);
    panel->plan.reserve(chain_.size());
    prepared_.insert(prepared_.begin(), std::move(panel));
    return *prepared_.front();
}

Canvas Compositor::compose(const ChainValues& values, PanelSize size)
{
    return frame(values, size);
}

const Canvas& Compositor::frame(const ChainValues& values, PanelSize size)
{
    if (size.width < 1 || size.height < 1)
        throw std::invalid_argument("a panel must be at least 1 x 1 pixels");
    bool sameChain = values.size() == chain_.size();
    for (std::size_t i = 0; sameChain && i < values.size(); ++i)
        sameChain = values[i].element == &chain_[i];
    if (!sameChain)
        throw std::invalid_argument("the values are not of the compositor's chain");
    Panel& panel = panelFor(size);
    const bool framed = panel.framed;
    panel.framed = false;  // until this frame is whole
    FramePlan& plan = panel.plan;
    plan.begin();
    for (std::size_t i = fixedPrefix_; i < chain_.size(); ++i) {
        if (panel.elements[i])
            panel.elements[i]->place(values[i], i, plan);
    }
    // Which sprites cover, and how far, changes seldom: what follows from it is kept.
    if (plan.settle()) {
        panel.restoreChanging = visibleSpans(panel.changing, plan.all());
        for (std::size_t i = fixedPrefix_; i < chain_.size(); ++i) {
            if (panel.elements[i])
                panel.elements[i]->hiddenBy(plan.after(i));
        }
    }
    // The base covers every pixel; what an occluder hides of it, the occluder draws.
    // After the first frame it is drawn only where elements draw or drew.
    if (framed)
        drawLayerWithin(panel.frame, panel.base, panel.restoreChanging, plan.boxes(), plan.all());
    else
        drawLayer(panel.frame, panel.base, 0, 0, plan.all());
    for (std::size_t i = fixedPrefix_; i < chain_.size(); ++i) {
        if (panel.elements[i])
            panel.elements[i]->draw(values[i], panel.frame, plan.after(i));
    }
    panel.framed = true;
    return panel.frame;
}

}  // namespace host
