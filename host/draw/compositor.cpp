#include "host/draw/compositor.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "host/draw/layers.h"
#include "host/draw/placement.h"

namespace host {

using namespace gauge;

namespace {

constexpr Rgba WindowColour{1, 1, 1, 255};

// The bitmap as premultiplied RGBA for sampling: every pixel opaque; pure black
// left out (alpha 0); or, for a window, alpha 255 exactly where it is (1, 1, 1).
Canvas forSampling(const Bitmap& bitmap, bool window, bool blackTransparent)
{
    Canvas picture(bitmap.width, bitmap.height, Rgba{});
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const Rgb& c = bitmap.rgb(x, y);
            const Rgba p{c[0], c[1], c[2], 255};
            if (window)
                picture.at(x, y) = p == WindowColour ? Rgba{255, 255, 255, 255} : Rgba{};
            else if (!(blackTransparent && c[0] == 0 && c[1] == 0 && c[2] == 0))
                picture.at(x, y) = p;
        }
    }
    return picture;
}

// A pixel offset from a value, or false when the value cannot place anything.
bool wholePixels(double value, int& out)
{
    if (!std::isfinite(value) || std::abs(value) > 1e6)
        return false;
    out = static_cast<int>(std::floor(value + 0.5));
    return true;
}

bool sameBox(const Box& a, const Box& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// A design offset in whole panel pixels, the nearest (halves up).
int panelPixels(int designPixels, double scale)
{
    return static_cast<int>(std::floor(designPixels * scale + 0.5));
}

}  // namespace

// What depends on the panel size alone, per element, and what one frame works out
// about its sprites before drawing.
struct Compositor::Panel {
    struct Sprite {
        bool drawn = false;  // this frame: its inputs place it
        Mapping map;         // this frame: into the image at the panel's density
        double reach = 0;    // this frame: window pixels this near the pivot (design pixels) are sure to be drawn
        double windowReach = 0;  // the farthest window pixel centre from the pivot, design pixels
        std::vector<std::pair<int, int>> chords;  // per window row: the columns within `chordRadius`
        double chordRadius = -1;
    };
    struct Part {
        const SampledImage* design = nullptr;  // the element's own picture at design size
        std::optional<PanelPicture> image;     // a sprite's image at the panel's density
        Coverage window;                       // a sprite's mask or a strip's window on the panel
        Layer shown[2];                        // a fixed image, slider or strip; an icon's images 0 and 1
        const SampledImage* windowDesign = nullptr;
        Sprite sprite;
        std::optional<Box> drawnAt;      // a slider: where it is drawn (this frame, then the last one)
        std::pair<int, int> offset;      // a slider this frame, panel pixels
        Coverage visibleWindow;          // a sprite's window less what later sprites cover (see `hiding`)
    };
    PanelSize size;
    PanelScale scale;
    Layer base;               // the panel colour under the leading fixed images
    std::vector<Part> parts;  // one per element
    Spans changing;           // where elements other than sliders can draw: the base is drawn again there
    Canvas frame;
    bool framed = false;      // `frame` holds the last frame
    // This frame's sprites that are sure to replace their window, in chain order.
    std::vector<Occluder> occluders;
    std::vector<std::size_t> occluderElements;
    std::vector<Box> sliderBoxes;  // this frame: where sliders were and are
    // What depends on which sprites cover and how far: kept while that stays the same.
    std::vector<std::pair<std::size_t, double>> hiding;  // occluding element, chord radius (-1: whole window)
    bool hidingKnown = false;
    Spans restoreChanging;  // where the base shows where elements can draw
};

Compositor::Compositor(const std::vector<Element>& chain, const BitmapSet& bitmaps, Rgba panel)
    : chain_(chain), panel_(panel)
{
    auto add = [&](std::uint32_t id, Use use) {
        const auto key = std::pair{id, use};
        if (!pictures_.contains(key))
            pictures_.emplace(key, sampledImage(forSampling(bitmaps.at(id), use == Use::Window,
                                                            use == Use::BlackTransparent)));
    };
    for (const Element& element : chain_) {
        const ElementHeader& head = *element.head;
        if (bitmapsDrawnBy(element).empty())
            continue;
        const Use use = imageUse(element);
        add(head.bitmapId, use);
        if (head.kind == SpriteKind || head.kind == MovingImageKind)
            add(companionBitmap(head.bitmapId), Use::Window);
        else if (head.kind == IconKind)
            add(companionBitmap(head.bitmapId), use);
    }
    if (chain_.empty())
        throw ModuleError("the element chain is empty");
    const ElementHeader& first = *chain_.front().head;
    const Bitmap* sizer = first.bitmapId == 0 ? nullptr : bitmaps.find(first.bitmapId);
    if (sizer == nullptr)
        throw ModuleError("the first element of the chain has no bitmap to set the picture's size");
    design_ = {sizer->width, sizer->height};
    while (fixedPrefix_ < chain_.size() && chain_[fixedPrefix_].head->kind == StaticImageKind)
        ++fixedPrefix_;
}

Compositor::~Compositor() = default;

Compositor::Use Compositor::imageUse(const Element& element) const
{
    // Sprites draw every pixel their mask lets through, black included.
    const bool leaveOutBlack = (element.head->drawFlags & DrawTransparentBlack) != 0;
    return element.head->kind != SpriteKind && leaveOutBlack ? Use::BlackTransparent : Use::Opaque;
}

const SampledImage& Compositor::picture(std::uint32_t id, Use use) const
{
    return pictures_.at({id, use});
}

Compositor::Panel& Compositor::panelFor(PanelSize size)
{
    if (prepared_ && prepared_->size == size)
        return *prepared_;
    prepared_.reset();  // one panel at a time: a large one holds much memory
    auto panel = std::make_unique<Panel>();
    panel->size = size;
    panel->scale = {static_cast<double>(size.width) / design_.width, static_cast<double>(size.height) / design_.height};
    panel->parts.resize(chain_.size());
    const PanelScale scale = panel->scale;
    Canvas base(size.width, size.height, panel_);
    std::size_t sprites = 0;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        const Element& element = chain_[i];
        const ElementHeader& head = *element.head;
        if (bitmapsDrawnBy(element).empty())
            continue;
        Panel::Part& part = panel->parts[i];
        part.design = &picture(head.bitmapId, imageUse(element));
        switch (head.kind) {
        case StaticImageKind:
            part.shown[0] = layerOf(*part.design, head.posX, head.posY, scale);
            if (i < fixedPrefix_)
                drawLayer(base, part.shown[0], 0, 0);
            break;
        case IconKind:
            part.shown[0] = layerOf(*part.design, head.posX, head.posY, scale);
            part.shown[1] = layerOf(picture(companionBitmap(head.bitmapId), imageUse(element)), head.posX, head.posY, scale);
            break;
        case SliderKind:
        case MovingImageKind:
            // Sampled once where the offsets put them at 0, and moved by whole panel pixels.
            part.shown[0] = layerOf(*part.design, head.posX, head.posY, scale);
            if (head.kind == MovingImageKind) {
                part.windowDesign = &picture(companionBitmap(head.bitmapId), Use::Window);
                part.window = coverageOf(*part.windowDesign, head.posX, head.posY, scale);
            }
            break;
        case SpriteKind: {
            part.image.emplace(*part.design, scale);
            part.windowDesign = &picture(companionBitmap(head.bitmapId), Use::Window);
            part.window = coverageOf(*part.windowDesign, head.posX, head.posY, scale);
            double reach = 0;
            for (int y = part.window.runs.firstRow(); y < part.window.runs.endRow(); ++y) {
                for (const Coverage::Run& run : part.window.runs.row(y)) {
                    const double dy = (y + 0.5) / scale.y - head.pivotY;
                    const double dx = std::max(std::abs((run.x0 + 0.5) / scale.x - head.pivotX),
                                               std::abs((run.x1 - 0.5) / scale.x - head.pivotX));
                    reach = std::max(reach, std::hypot(dx, dy));
                }
            }
            part.sprite.windowReach = reach;
            ++sprites;
            break;
        }
        default:
            break;
        }
        if (i < fixedPrefix_)
            part.shown[0] = Layer{};  // drawn into the base
    }
    panel->base = layerFrom(base, 0, 0);
    // Where the later elements draw at fixed places (sliders move: each frame says where
    // they are): at every frame the base is drawn again there, and only there.
    std::vector<std::vector<Span>> changing(size.height);
    const auto mayChange = [&](int y, int x0, int x1) {
        if (y >= 0 && y < size.height)
            changing[y].push_back({x0, x1});
    };
    for (std::size_t i = fixedPrefix_; i < chain_.size(); ++i) {
        const Panel::Part& part = panel->parts[i];
        switch (chain_[i].head->kind) {
        case SpriteKind:
        case MovingImageKind:
            for (int y = part.window.runs.firstRow(); y < part.window.runs.endRow(); ++y) {
                for (const Coverage::Run& run : part.window.runs.row(y))
                    mayChange(y, run.x0, run.x1);
            }
            break;
        case StaticImageKind:
        case IconKind:
            for (const Layer& layer : part.shown) {
                for (int y = layer.runs.firstRow(); y < layer.runs.endRow(); ++y) {
                    for (const Layer::Run& run : layer.runs.row(y))
                        mayChange(y, run.x0, run.x1);
                }
            }
            break;
        default:
            break;
        }
    }
    panel->changing = mergedSpans(changing);
    panel->frame = Canvas(size.width, size.height, panel_);
    panel->occluders.reserve(sprites);
    panel->occluderElements.reserve(sprites);
    panel->hiding.reserve(sprites);
    panel->sliderBoxes.reserve(2 * chain_.size());
    prepared_ = std::move(panel);
    return *prepared_;
}

Canvas Compositor::compose(const ChainValues& values, PanelSize size)
{
    return frame(values, size);
}

void Compositor::prepareFrame(Panel& panel, const ChainValues& values)
{
    panel.occluders.clear();
    panel.occluderElements.clear();
    panel.sliderBoxes.clear();
    const PanelScale scale = panel.scale;
    for (std::size_t i = fixedPrefix_; i < chain_.size(); ++i) {
        const ElementHeader& head = *chain_[i].head;
        Panel::Part& part = panel.parts[i];
        if (part.design == nullptr)
            continue;
        if (head.kind == SliderKind) {
            // Where it was and where it goes: the base is drawn again in both (once where they are one).
            const std::optional<Box> was = part.drawnAt;
            if (was)
                panel.sliderBoxes.push_back(*was);
            int dx = 0, dy = 0;
            part.drawnAt.reset();
            if (wholePixels(values[i].value("x"), dx) && wholePixels(values[i].value("y"), dy)) {
                part.offset = {panelPixels(dx, scale.x), panelPixels(dy, scale.y)};
                const Box& at = part.shown[0].bounds;
                part.drawnAt = Box{at.x0 + part.offset.first, at.y0 + part.offset.second, at.x1 + part.offset.first,
                                   at.y1 + part.offset.second};
                if (!(was && sameBox(*was, *part.drawnAt)))
                    panel.sliderBoxes.push_back(*part.drawnAt);
            }
            continue;
        }
        if (head.kind != SpriteKind)
            continue;
        Panel::Sprite& sprite = part.sprite;
        const auto* record = as<SpriteElement>(chain_[i]);
        const double shiftX = values[i].value("x"), shiftY = values[i].value("y"), degrees = values[i].value("angle");
        const double scaleX = record->imageScaleX, scaleY = record->imageScaleY;
        sprite.drawn = std::isfinite(shiftX) && std::isfinite(shiftY) && std::isfinite(degrees) &&
                       std::abs(scaleX) > 1e-6 && std::abs(scaleY) > 1e-6 && std::isfinite(scaleX) &&
                       std::isfinite(scaleY) && std::abs(shiftX) < 1e6 && std::abs(shiftY) < 1e6;
        if (!sprite.drawn)
            continue;
        // Design point p shows image point (R(-angle)(p - pivot) - shift) / scale from the image's
        // centre; p is the centre of panel pixel (X, Y), ((X + 0.5) / sx, (Y + 0.5) / sy).
        const double radians = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(radians), s = std::sin(radians);
        const double ux = c / scaleX, uy = -s / scaleX, vx = s / scaleY, vy = c / scaleY;
        const double u0 = -shiftX / scaleX + part.design->width() / 2.0;
        const double v0 = -shiftY / scaleY + part.design->height() / 2.0;
        const double px = 0.5 / scale.x - head.pivotX, py = 0.5 / scale.y - head.pivotY;
        sprite.map = part.image->map({u0 + ux * px + uy * py, ux / scale.x, uy / scale.y,
                                      v0 + vx * px + vy * py, vx / scale.x, vy / scale.y});
        // Every window pixel this near the pivot, at any angle, shows a point inside the image.
        const double inscribed = std::min(part.design->width(), part.design->height()) / 2.0 *
                                 std::min(std::abs(scaleX), std::abs(scaleY));
        sprite.reach = inscribed - std::hypot(shiftX, shiftY) - 0.01;
        if (sprite.reach <= 0)
            continue;
        const std::vector<std::pair<int, int>>* chords = nullptr;
        if (sprite.windowReach >= sprite.reach) {
            if (sprite.chordRadius != sprite.reach) {
                // The columns of each window row whose centres lie within the reach, one pixel to spare.
                const Coverage& window = part.window;
                sprite.chords.assign(std::max(window.runs.endRow() - window.runs.firstRow(), 0), {0, 0});
                for (int y = window.runs.firstRow(); y < window.runs.endRow(); ++y) {
                    const double dy = (y + 0.5) / scale.y - head.pivotY;
                    if (std::abs(dy) >= sprite.reach)
                        continue;
                    const double half = std::sqrt(sprite.reach * sprite.reach - dy * dy);
                    sprite.chords[y - window.runs.firstRow()] = {
                        static_cast<int>(std::floor(scale.x * (head.pivotX - half) - 0.5)) + 2,
                        static_cast<int>(std::ceil(scale.x * (head.pivotX + half) - 0.5)) - 1};
                }
                sprite.chordRadius = sprite.reach;
            }
            chords = &sprite.chords;
        }
        panel.occluders.push_back({&part.window, chords});
        panel.occluderElements.push_back(i);
    }
    // Which sprites cover, and how far, changes seldom: what follows from it is kept.
    bool same = panel.hidingKnown && panel.hiding.size() == panel.occluders.size();
    for (std::size_t j = 0; same && j < panel.occluders.size(); ++j)
        same = panel.hiding[j] == hidingOf(panel, j);
    if (same)
        return;
    panel.hiding.clear();
    for (std::size_t j = 0; j < panel.occluders.size(); ++j)
        panel.hiding.push_back(hidingOf(panel, j));
    const Occluders all(panel.occluders);
    panel.restoreChanging = visibleSpans(panel.changing, all);
    for (std::size_t i = fixedPrefix_; i < chain_.size(); ++i) {
        if (chain_[i].head->kind == SpriteKind)
            panel.parts[i].visibleWindow = visibleCoverage(panel.parts[i].window, hiddenAfter(panel, i));
    }
    panel.hidingKnown = true;
}

Occluders Compositor::hiddenAfter(const Panel& panel, std::size_t index)
{
    std::size_t later = 0;
    while (later < panel.occluderElements.size() && panel.occluderElements[later] <= index)
        ++later;
    return {panel.occluders.data() + later, panel.occluders.size() - later};
}

std::pair<std::size_t, double> Compositor::hidingOf(const Panel& panel, std::size_t occluder)
{
    const std::size_t element = panel.occluderElements[occluder];
    return {element, panel.occluders[occluder].chords == nullptr ? -1.0 : panel.parts[element].sprite.chordRadius};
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
    prepareFrame(panel, values);
    // The base covers every pixel; what an occluder hides of it, the occluder draws.
    // After the first frame it is drawn only where elements draw or drew.
    if (framed)
        drawLayerWithin(panel.frame, panel.base, panel.restoreChanging, panel.sliderBoxes, panel.occluders);
    else
        drawLayer(panel.frame, panel.base, 0, 0, panel.occluders);
    for (std::size_t i = fixedPrefix_; i < chain_.size(); ++i)
        drawElement(panel, i, values[i], panel.frame);
    panel.framed = true;
    return panel.frame;
}

void Compositor::drawElement(const Panel& panel, std::size_t index, const ElementValues& values, Canvas& canvas) const
{
    const Element& element = chain_[index];
    const ElementHeader& head = *element.head;
    const Panel::Part& part = panel.parts[index];
    if (part.design == nullptr)
        return;  // the element has no picture
    const PanelScale scale = panel.scale;
    // Sprites drawn later that are sure to replace their windows.
    const Occluders hidden = hiddenAfter(panel, index);

    switch (head.kind) {
    case StaticImageKind:
        drawLayer(canvas, part.shown[0], 0, 0, hidden);
        break;
    case IconKind: {
        const unsigned shown = iconBitmap(head.bitmapId, values.value("image"));
        if (shown == head.bitmapId)
            drawLayer(canvas, part.shown[0], 0, 0, hidden);
        else if (shown != IconHidden && shown == companionBitmap(head.bitmapId))
            drawLayer(canvas, part.shown[1], 0, 0, hidden);
        break;
    }
    case SliderKind:
        if (part.drawnAt)
            drawLayer(canvas, part.shown[0], part.offset.first, part.offset.second, hidden);
        break;
    case MovingImageKind: {
        const auto& strip = *as<const gauge::MovingImageElement>(element);
        int dx = 0, dy = 0;
        const bool placed = wholePixels(stripOffset(values.value("x"), strip.xInput.minValue, strip.xInput.maxValue,
                                                    part.design->width(), part.windowDesign->width()),
                                        dx) &&
                            wholePixels(stripOffset(values.value("y"), strip.yInput.minValue, strip.yInput.maxValue,
                                                    part.design->height(), part.windowDesign->height()),
                                        dy);
        // Window pixel (c, r) shows strip pixel (c + dx, r + dy): the strip moves by (-dx, -dy).
        if (placed)
            drawLayerThrough(canvas, part.shown[0], panelPixels(-dx, scale.x), panelPixels(-dy, scale.y), part.window,
                             hidden);
        break;
    }
    case SpriteKind: {
        if (!part.sprite.drawn)
            break;
        // Its window less what later sprites cover, worked out when those changed.
        const Coverage& window = part.visibleWindow;
        const Sampler sampler(part.image->image(), part.sprite.map);
        for (int y = std::max(window.runs.firstRow(), 0); y < std::min(window.runs.endRow(), canvas.height); ++y) {
            for (const Coverage::Run& run : window.runs.row(y))
                sampler.run(canvas, y, run.x0, run.x1, run.partial < 0 ? nullptr : window.amounts.data() + run.partial);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace host
