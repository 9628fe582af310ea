/*
 * Turns each element kind into an object that can draw itself at one panel scale. A table leads
 * from the kind number to a prepare function, which samples the element's pictures once; later
 * frames only choose, shift or mask those samples. Elements with a fixed place report it through
 * fixedArea() when prepared, while a slider reports its boxes through place(), which has to run
 * before draw() in each frame. Occluders passed to draw() mark what later elements will cover.
 */
#include "host/draw/kind_drawing.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "host/draw/placement.h"
#include "host/draw/strip_window.h"

namespace host {

using namespace gauge;

// The element's flag asks for black to be left out, but a kind that keeps black overrules it and
// its picture stays opaque.
PictureUse ownUse(const Element& element)
{
    const bool leaveOutBlack = (element.head->drawFlags & DrawTransparentBlack) != 0;
    return leaveOutBlack && !drawingOf(element.head->kind).keepsBlack ? PictureUse::BlackTransparent
                                                                      : PictureUse::Opaque;
}

// A second image is treated like the first, so both leave out black or neither does; any other
// companion is read as a window.
PictureUse companionUse(const Element& element)
{
    return kindOf(*element.head).companion == Companion::SecondImage ? ownUse(element) : PictureUse::Window;
}

namespace {

// A fixed image: one layer, drawn where it lies.
class FixedImage final : public ElementDrawing {
public:
    explicit FixedImage(Layer shown) : shown_(std::move(shown)) {}
    void fixedArea(std::vector<std::vector<Span>>& rows) const override { addRuns(rows, shown_.runs); }
    void draw(const ElementValues&, Canvas& canvas, Occluders hidden) const override
    {
        // The offset is zero because the element's position already went into the layer when it
        // was sampled. The values are ignored, which lets the compositor pass empty ones when it
        // draws this into the base.
        drawLayer(canvas, shown_, 0, 0, hidden);
    }

private:
    Layer shown_;
};

// An icon: its first or its second picture, where they lie, or neither.
class Icon final : public ElementDrawing {
public:
    Icon(std::uint32_t bitmapId, Layer first, Layer second)
        : bitmapId_(bitmapId), shown_{std::move(first), std::move(second)}
    {
    }
    // Both pictures are reported, as the one to be shown is known only from a frame's values; with
    // just one, the other would stay in view after a switch.
    void fixedArea(std::vector<std::vector<Span>>& rows) const override
    {
        for (const Layer& layer : shown_)
            addRuns(rows, layer.runs);
    }
    void draw(const ElementValues& values, Canvas& canvas, Occluders hidden) const override
    {
        const unsigned shown = iconBitmap(bitmapId_, values.value(InputSlot::Image));
        if (shown == bitmapId_)
            drawLayer(canvas, shown_[0], 0, 0, hidden);
        else if (shown != IconHidden && shown == companionBitmap(bitmapId_))
            drawLayer(canvas, shown_[1], 0, 0, hidden);
    }

private:
    std::uint32_t bitmapId_;
    Layer shown_[2];
};

// A slider: its picture sampled once where its offsets put it at 0, moved by whole panel pixels.
class Slider final : public ElementDrawing {
public:
    Slider(Layer shown, PanelScale scale) : shown_(std::move(shown)), scale_(scale) {}
    // Reports nothing, because the area changes with the values; place() hands the boxes to the
    // plan instead.
    void fixedArea(std::vector<std::vector<Span>>&) const override {}
    // Runs once per frame: it takes the box left by the previous call as the last position, then
    // replaces it. A second call in the same frame would lose track of what is really on the
    // canvas.
    void place(const ElementValues& values, std::size_t, FramePlan& plan) override
    {
        // Where it was and where it goes: the base is drawn again in both (once where they are one).
        const std::optional<Box> was = drawnAt_;
        if (was)
            plan.moved(*was);
        int dx = 0, dy = 0;
        // If either input gives no whole pixel offset, the box stays empty and nothing is drawn,
        // but the old box has already been reported, so the slider vanishes from its last place.
        drawnAt_.reset();
        if (wholePixels(values.value(InputSlot::X), dx) && wholePixels(values.value(InputSlot::Y), dy)) {
            offset_ = {panelPixels(dx, scale_.x), panelPixels(dy, scale_.y)};
            const Box& at = shown_.bounds;
            // A layer spanning x 10 to 30 with an offset of 5 is drawn from 15 to 35; if it was at
            // 10 to 30 before, both boxes are redrawn.
            drawnAt_ = Box{at.x0 + offset_.first, at.y0 + offset_.second, at.x1 + offset_.first, at.y1 + offset_.second};
            const bool same = was && was->x0 == drawnAt_->x0 && was->y0 == drawnAt_->y0 && was->x1 == drawnAt_->x1 &&
                              was->y1 == drawnAt_->y1;
            if (!same)
                plan.moved(*drawnAt_);
        }
    }
    void draw(const ElementValues&, Canvas& canvas, Occluders hidden) const override
    {
        if (drawnAt_)
            drawLayer(canvas, shown_, offset_.first, offset_.second, hidden);
    }

private:
    Layer shown_;
    PanelScale scale_;
    std::optional<Box> drawnAt_;      // where it is drawn (this frame, then the last one)
    // Means something only while drawnAt_ holds a box.
    std::pair<int, int> offset_;      // this frame, panel pixels
};

// A moving image: its strip sampled once where its offsets put it at 0, seen through its window.
class Strip final : public ElementDrawing {
public:
    // Needs both pictures, as the companion is read without a check. Strip and window are sampled
    // at the same position, so their top-left corners coincide when both offsets are 0.
    Strip(const Element& element, const ElementPictures& pictures, PanelScale scale)
        : x_(stripInput(element, InputSlot::X)),
          y_(stripInput(element, InputSlot::Y)),
          strip_{pictures.own->width(), pictures.own->height()},
          window_{pictures.companion->width(), pictures.companion->height()},
          scale_(scale),
          shown_(layerOf(*pictures.own, element.head->posX, element.head->posY, scale)),
          through_(coverageOf(*pictures.companion, element.head->posX, element.head->posY, scale))
    {
    }
    // The window's area, not the strip's: whatever the offsets, drawing goes through the window.
    void fixedArea(std::vector<std::vector<Span>>& rows) const override { addRuns(rows, through_.runs); }
    void draw(const ElementValues& values, Canvas& canvas, Occluders hidden) const override
    {
        int dx = 0, dy = 0;
        // Both offsets must come out as whole pixels; if one does not, the strip is left out for
        // this frame and the base shows in its window.
        const bool placed =
            wholePixels(stripOffset(values.value(InputSlot::X), x_.minValue, x_.maxValue, strip_.width, window_.width),
                        dx) &&
            wholePixels(
                stripOffset(values.value(InputSlot::Y), y_.minValue, y_.maxValue, strip_.height, window_.height), dy);
        // Window pixel (c, r) shows strip pixel (c + dx, r + dy): the strip moves by (-dx, -dy).
        if (placed)
            drawLayerThrough(canvas, shown_, panelPixels(-dx, scale_.x), panelPixels(-dy, scale_.y), through_, hidden);
    }

private:
    // References, not copies: the inputs must outlive this object.
    const Input& x_;
    const Input& y_;
    PanelSize strip_, window_;  // design pixels
    PanelScale scale_;
    Layer shown_;
    Coverage through_;
};

std::unique_ptr<ElementDrawing> prepareFixedImage(const Element& element, const ElementPictures& pictures,
                                                  PanelScale scale)
{
    return std::make_unique<FixedImage>(layerOf(*pictures.own, element.head->posX, element.head->posY, scale));
}

std::unique_ptr<ElementDrawing> prepareIcon(const Element& element, const ElementPictures& pictures, PanelScale scale)
{
    const ElementHeader& head = *element.head;
    // Both pictures share the element's position, so switching between them does not move the
    // icon. The companion must be present.
    return std::make_unique<Icon>(head.bitmapId, layerOf(*pictures.own, head.posX, head.posY, scale),
                                  layerOf(*pictures.companion, head.posX, head.posY, scale));
}

std::unique_ptr<ElementDrawing> prepareSlider(const Element& element, const ElementPictures& pictures,
                                              PanelScale scale)
{
    return std::make_unique<Slider>(layerOf(*pictures.own, element.head->posX, element.head->posY, scale), scale);
}

std::unique_ptr<ElementDrawing> prepareStrip(const Element& element, const ElementPictures& pictures, PanelScale scale)
{
    return std::make_unique<Strip>(element, pictures, scale);
}

}  // namespace

// The drawing table, in the kind table's order.
constexpr KindDrawing KindDrawings[] = {
    {StaticImageKind, true, false, prepareFixedImage},
    {SliderKind, false, false, prepareSlider},
    {IconKind, false, false, prepareIcon},
    {MovingImageKind, false, false, prepareStrip},
    {SpriteKind, false, true, prepareSprite},  // a sprite draws every pixel its mask lets through
};

// Checked while compiling: adding a kind to one table alone, or in another order, stops the build.
// The sizes are compared first so that the loop's index is within both tables.
constexpr bool everyKindDrawn()
{
    if (std::size(KindDrawings) != std::size(Kinds))
        return false;
    for (std::size_t i = 0; i < std::size(Kinds); ++i) {
        if (KindDrawings[i].kind != Kinds[i].kind)
            return false;
    }
    return true;
}
static_assert(everyKindDrawn(), "the drawing table has one entry for each kind of the kind table, in its order");

// Throws for an unknown kind instead of returning a default, so callers use the result without a
// check. The reference is into the constant table and stays valid.
const KindDrawing& drawingOf(std::uint32_t kind)
{
    for (const KindDrawing& drawing : KindDrawings) {
        if (drawing.kind == kind)
            return drawing;
    }
    throw std::logic_error("no drawing for element kind " + std::to_string(kind));
}

}  // namespace host
