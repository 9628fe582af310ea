// A sprite: its image centred on the pivot, shifted along the image's own axes,
// scaled and turned, sampled bilinearly through its mask. Where the mask's pixels
// lie near enough to the pivot that the image covers them at any angle, the sprite
// is sure to replace what lies below: an occluder, so that nothing drawn there
// before it is drawn in vain.
#include "host/draw/kind_drawing.h"

#include <algorithm>
#include <numbers>
#include <optional>

namespace host {

using namespace gauge;

namespace {

class Sprite final : public ElementDrawing {
public:
    Sprite(const Element& element, const ElementPictures& pictures, PanelScale scale)
        : head_(*element.head),
          record_(*reinterpret_cast<const SpriteElement*>(element.head)),
          design_(*pictures.own),
          scale_(scale),
          image_(design_, scale),
          window_(coverageOf(*pictures.companion, head_.posX, head_.posY, scale))
    {
        for (int y = window_.runs.firstRow(); y < window_.runs.endRow(); ++y) {
            for (const Coverage::Run& run : window_.runs.row(y)) {
                const double dy = (y + 0.5) / scale.y - head_.pivotY;
                const double dx = std::max(std::abs((run.x0 + 0.5) / scale.x - head_.pivotX),
                                           std::abs((run.x1 - 0.5) / scale.x - head_.pivotX));
                windowReach_ = std::max(windowReach_, std::hypot(dx, dy));
            }
        }
    }

    void fixedArea(std::vector<std::vector<Span>>& rows) const override { addRuns(rows, window_.runs); }

    void place(const ElementValues& values, std::size_t index, FramePlan& plan) override
    {
        const double shiftX = values.value(InputSlot::X), shiftY = values.value(InputSlot::Y);
        const double degrees = values.value(InputSlot::Angle);
        const double scaleX = record_.imageScaleX, scaleY = record_.imageScaleY;
        drawn_ = std::isfinite(shiftX) && std::isfinite(shiftY) && std::isfinite(degrees) &&
                 std::abs(scaleX) > 1e-6 && std::abs(scaleY) > 1e-6 && std::isfinite(scaleX) &&
                 std::isfinite(scaleY) && std::abs(shiftX) < 1e6 && std::abs(shiftY) < 1e6;
        if (!drawn_)
            return;
        // Design point p shows image point (R(-angle)(p - pivot) - shift) / scale from the image's
        // centre; p is the centre of panel pixel (X, Y), ((X + 0.5) / sx, (Y + 0.5) / sy).
        const double radians = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(radians), s = std::sin(radians);
        const double ux = c / scaleX, uy = -s / scaleX, vx = s / scaleY, vy = c / scaleY;
        const double u0 = -shiftX / scaleX + design_.width() / 2.0;
        const double v0 = -shiftY / scaleY + design_.height() / 2.0;
        const double px = 0.5 / scale_.x - head_.pivotX, py = 0.5 / scale_.y - head_.pivotY;
        map_ = image_.map({u0 + ux * px + uy * py, ux / scale_.x, uy / scale_.y, v0 + vx * px + vy * py,
                           vx / scale_.x, vy / scale_.y});
        // Every window pixel this near the pivot, at any angle, shows a point inside the image.
        const double inscribed =
            std::min(design_.width(), design_.height()) / 2.0 * std::min(std::abs(scaleX), std::abs(scaleY));
        const double reach = inscribed - std::hypot(shiftX, shiftY) - 0.01;
        if (reach <= 0)
            return;
        const std::vector<std::pair<int, int>>* chords = nullptr;
        if (windowReach_ >= reach) {
            if (chordRadius_ != reach)
                chordsWithin(reach);
            chords = &chords_;
        }
        plan.occlude(index, window_, chords, chordRadius_);
    }

    void hiddenBy(Occluders later) override { visibleWindow_ = visibleCoverage(window_, later); }

    void draw(const ElementValues&, Canvas& canvas, Occluders) const override
    {
        if (!drawn_)
            return;
        // Its window less what later sprites cover, worked out when those changed.
        const Coverage& window = visibleWindow_;
        const Sampler sampler(image_.image(), map_);
        for (int y = std::max(window.runs.firstRow(), 0); y < std::min(window.runs.endRow(), canvas.height); ++y) {
            for (const Coverage::Run& run : window.runs.row(y))
                sampler.run(canvas, y, run.x0, run.x1, run.partial < 0 ? nullptr : window.amounts.data() + run.partial);
        }
    }

private:
    // The columns of each window row whose centres lie within `reach` of the pivot, one pixel to spare.
    void chordsWithin(double reach)
    {
        chords_.assign(std::max(window_.runs.endRow() - window_.runs.firstRow(), 0), {0, 0});
        for (int y = window_.runs.firstRow(); y < window_.runs.endRow(); ++y) {
            const double dy = (y + 0.5) / scale_.y - head_.pivotY;
            if (std::abs(dy) >= reach)
                continue;
            const double half = std::sqrt(reach * reach - dy * dy);
            chords_[y - window_.runs.firstRow()] = {
                static_cast<int>(std::floor(scale_.x * (head_.pivotX - half) - 0.5)) + 2,
                static_cast<int>(std::ceil(scale_.x * (head_.pivotX + half) - 0.5)) - 1};
        }
        chordRadius_ = reach;
    }

    const ElementHeader& head_;
    const SpriteElement& record_;
    const SampledImage& design_;
    PanelScale scale_;
    PanelPicture image_;  // at the panel's density
    Coverage window_;     // its mask on the panel
    double windowReach_ = 0;  // the farthest window pixel centre from the pivot, design pixels
    // This frame's placement.
    bool drawn_ = false;  // its inputs place it
    Mapping map_;         // into the image at the panel's density
    std::vector<std::pair<int, int>> chords_;  // per window row: the columns within `chordRadius_`
    double chordRadius_ = -1;
    Coverage visibleWindow_;  // its window less what later sprites cover
};

}  // namespace

std::unique_ptr<ElementDrawing> prepareSprite(const Element& element, const ElementPictures& pictures,
                                              PanelScale scale)
{
    return std::make_unique<Sprite>(element, pictures, scale);
}

}  // namespace host
