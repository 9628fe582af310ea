/*
 * Draws the gauge's element chain into a canvas. The constructor decodes the bitmaps that the
 * chain names and takes the picture's size from the first element, so composing a frame only looks
 * pictures up. compose evaluates the chain, and draw clears the canvas and passes each element's
 * values to drawElement, which picks a drawing routine by kind. Elements are drawn in order, later
 * ones over earlier ones. A value that cannot place an element leaves that element out and the
 * rest of the frame is still drawn.
 */
#include "host/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "host/bitmaps.h"
#include "host/placement.h"

namespace host {

using namespace gauge;

namespace {

// Added to an element's bitmap id to get its second picture, whose window masks a sprite or a
// moving image.
constexpr std::uint32_t CompanionOffset = 3;
// Mask pixels of exactly this colour form the window; pure black or (2, 2, 2) does not count.
constexpr Rgba WindowColour{1, 1, 1, 255};

bool pureBlack(const Rgba& p)
{
    return p.r == 0 && p.g == 0 && p.b == 0;
}

// Copies the image and collects its window as horizontal runs, so that drawing visits only window
// pixels. A run is half-open: in a row five pixels wide with window pixels at columns 3 and 4, it
// is stored as x0 = 3, x1 = 5.
Picture decode(const Bitmap& bitmap)
{
    Picture picture;
    picture.image = Canvas(bitmap.width, bitmap.height, Rgba{});
    for (int y = 0; y < bitmap.height; ++y) {
        int runStart = -1;
        // Goes one column past the end, where window stays false, to close a run that touches the
        // right edge.
        for (int x = 0; x <= bitmap.width; ++x) {
            bool window = false;
            if (x < bitmap.width) {
                const Rgb& c = bitmap.rgb(x, y);
                picture.image.at(x, y) = {c[0], c[1], c[2], 255};
                window = picture.image.at(x, y) == WindowColour;
            }
            if (window && runStart < 0)
                runStart = x;
            if (!window && runStart >= 0) {
                picture.window.push_back({y, runStart, x});
                runStart = -1;
            }
        }
    }
    return picture;
}

// A pixel offset from a value, or false when the value cannot place anything.
bool wholePixels(double value, int& out)
{
    // The bound keeps the cast to int below within range; NaN and infinities are refused too.
    if (!std::isfinite(value) || std::abs(value) > 1e6)
        return false;
    // Halves round upwards, not away from zero: 2.5 gives 3 and -2.5 gives -2.
    out = static_cast<int>(std::floor(value + 0.5));
    return true;
}

// Fixed images, sliders and icons: the picture with its top-left corner at (x, y).
void drawImage(Canvas& canvas, const Canvas& image, int x, int y, bool transparentBlack)
{
    // Clips in the image's own coordinates. With y = -3 the first row drawn is 3; an image wholly
    // outside the canvas gives an empty range.
    const int top = std::max(0, -y), bottom = std::min(image.height, canvas.height - y);
    const int left = std::max(0, -x), right = std::min(image.width, canvas.width - x);
    for (int row = top; row < bottom; ++row) {
        const Rgba* from = &image.at(0, row);
        Rgba* to = &canvas.at(x, y + row);
        for (int col = left; col < right; ++col) {
            if (!transparentBlack || !pureBlack(from[col]))
                to[col] = from[col];
        }
    }
}

// A strip behind its window: window pixel (c, r) shows strip pixel (c + dx, r + dy).
void drawStrip(Canvas& canvas, const Picture& strip, const Picture& window, int x, int y, int dx, int dy,
               bool transparentBlack)
{
    for (const Picture::Run& run : window.window) {
        const int row = y + run.y, stripRow = run.y + dy;
        // Window pixels with no strip behind them keep what earlier elements drew.
        if (row < 0 || row >= canvas.height || stripRow < 0 || stripRow >= strip.image.height)
            continue;
        for (int col = run.x0; col < run.x1; ++col) {
            const int stripCol = col + dx;
            if (x + col < 0 || x + col >= canvas.width || stripCol < 0 || stripCol >= strip.image.width)
                continue;
            const Rgba& p = strip.image.at(stripCol, stripRow);
            if (!transparentBlack || !pureBlack(p))
                canvas.at(x + col, row) = p;
        }
    }
}

struct SpritePlacement {
    double pivotX, pivotY;  // the point of the picture on which the image's centre lies
    double shiftX, shiftY;  // along the image's own axes, design pixels
    // drawSprite divides by these, so the caller must rule out zero. A negative scale mirrors the
    // image.
    double scaleX, scaleY;
    double degrees;         // counter-clockwise on the picture
};

// Bilinear sample at (u, v) in pixel-centre coordinates of the image; false outside it.
inline bool sample(const Canvas& image, double u, double v, Rgba& out)
{
    // Pixel centres lie on whole numbers, so the image reaches half a pixel beyond the first and
    // last of them. The test is phrased so that NaN fails it.
    if (!(u >= -0.5 && v >= -0.5 && u < image.width - 0.5 && v < image.height - 0.5))
        return false;
    // Fixed point with 8 fraction bits. Adding 1 first keeps the number positive, so the cast
    // rounds down even for u between -0.5 and 0; the shift's result is then reduced by 1 again.
    // For u = 2.5, fu is 896, x0 is 2 and wx is 128, halfway between columns 2 and 3.
    const int fu = static_cast<int>((u + 1.0) * 256.0), fv = static_cast<int>((v + 1.0) * 256.0);
    const int x0 = (fu >> 8) - 1, y0 = (fv >> 8) - 1;
    const int wx = fu & 255, wy = fv & 255;
    // At the border both neighbours become the same edge pixel: u = -0.25 gives x0 = -1, and xa
    // and xb are both 0.
    const int xa = std::max(x0, 0), xb = std::min(x0 + 1, image.width - 1);
    const int ya = std::max(y0, 0), yb = std::min(y0 + 1, image.height - 1);
    const Rgba& p00 = image.at(xa, ya);
    const Rgba& p10 = image.at(xb, ya);
    const Rgba& p01 = image.at(xa, yb);
    const Rgba& p11 = image.at(xb, yb);
    auto mix = [wx, wy](int a, int b, int c, int d) {
        const int top = a * (256 - wx) + b * wx, bottom = c * (256 - wx) + d * wx;
        // The four weights add up to 65536, so the shift by 16 restores the scale and 32768 rounds
        // to nearest. The largest sum, 255 * 65536 + 32768, fits in an int.
        return static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    };
    out = {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b), 255};
    return true;
}

// A sprite: every window pixel of the mask (placed at x, y) shows the turned,
// scaled and shifted image, black included; elsewhere nothing is drawn.
void drawSprite(Canvas& canvas, const Picture& image, const Picture& mask, int x, int y, const SpritePlacement& at)
{
    const double radians = at.degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    // Design point p maps to image point ((R(-angle)(p - pivot) - shift) / scale) + centre.
    const double ux = c / at.scaleX, uy = -s / at.scaleX;
    const double vx = s / at.scaleY, vy = c / at.scaleY;
    // The image's centre in pixel-centre coordinates, less the shift: an unshifted image 5 wide
    // gives 2.0, its middle column.
    const double u0 = -at.shiftX / at.scaleX + image.image.width / 2.0 - 0.5;
    const double v0 = -at.shiftY / at.scaleY + image.image.height / 2.0 - 0.5;
    for (const Picture::Run& run : mask.window) {
        const int row = y + run.y;
        if (row < 0 || row >= canvas.height)
            continue;
        const int first = std::max(x + run.x0, 0), last = std::min(x + run.x1, canvas.width);
        // Measured from the centre of the canvas pixel. The pivot is in canvas coordinates, not
        // relative to the mask's corner.
        const double dy = row + 0.5 - at.pivotY;
        double dx = first + 0.5 - at.pivotX;
        double u = u0 + ux * dx + uy * dy, v = v0 + vx * dx + vy * dy;
        Rgba* to = &canvas.at(0, row);
        for (int col = first; col < last; ++col, u += ux, v += vx) {
            Rgba p;
            if (sample(image.image, u, v, p))
                to[col] = p;
        }
    }
}

const Input* inputNamed(const Element& element, const char* name)
{
    for (const Input& input : element.inputs) {
        if (std::strcmp(input.name, name) == 0)
            return &input;
    }
    return nullptr;
}

}  // namespace

Compositor::Compositor(GaugeSession& session, Rgba panel) : session_(session), panel_(panel)
{
    // Elements may share a bitmap; each id is decoded once. Id 0 means no bitmap.
    auto load = [this](std::uint32_t id) {
        if (id != 0 && !pictures_.contains(id))
            pictures_.emplace(id, decode(loadBitmap(session_.module, id)));
    };
    for (const Element& element : session_.records.chain) {
        const ElementHeader& head = *element.head;
        load(head.bitmapId);
        if (head.kind == SpriteKind || head.kind == MovingImageKind || head.kind == IconKind)
            load(head.bitmapId + CompanionOffset);
    }
    if (session_.records.chain.empty())
        throw ModuleError("the element chain is empty");
    // Id 0 is never loaded, so a first element without a bitmap yields null here.
    const Picture* first = picture(session_.records.chain.front().head->bitmapId);
    if (first == nullptr)
        throw ModuleError("the first element of the chain has no bitmap to set the picture's size");
    width_ = first->image.width;
    height_ = first->image.height;
}

const Picture* Compositor::picture(std::uint32_t id) const
{
    const auto found = pictures_.find(id);
    return found == pictures_.end() ? nullptr : &found->second;
}

Canvas Compositor::compose()
{
    Canvas canvas;
    compose(canvas);
    return canvas;
}

void Compositor::compose(Canvas& into)
{
    draw(evaluateChain(session_), into);
}

void Compositor::draw(const std::vector<ElementValues>& values, Canvas& into) const
{
    // A canvas that already has the right size is reused without a new allocation. It is filled
    // with the panel colour either way, so nothing of the last frame shows through.
    if (into.width != width_ || into.height != height_)
        into = Canvas(width_, height_, panel_);
    else
        std::fill(into.pixels.begin(), into.pixels.end(), panel_);
    for (const ElementValues& element : values)
        drawElement(element, into);
}

void Compositor::drawElement(const ElementValues& values, Canvas& canvas) const
{
    const Element& element = *values.element;
    const ElementHeader& head = *element.head;
    const bool transparentBlack = (head.drawFlags & DrawTransparentBlack) != 0;
    const Picture* main = picture(head.bitmapId);
    const Picture* companion = picture(head.bitmapId + CompanionOffset);

    switch (head.kind) {
    case StaticImageKind:
        if (main != nullptr)
            drawImage(canvas, main->image, head.posX, head.posY, transparentBlack);
        break;
    case SliderKind: {
        int dx = 0, dy = 0;
        // Both offsets must be usable; a NaN in either one hides the slider.
        if (main != nullptr && wholePixels(values.value("x"), dx) && wholePixels(values.value("y"), dy))
            drawImage(canvas, main->image, head.posX + dx, head.posY + dy, transparentBlack);
        break;
    }
    case IconKind: {
        const unsigned shown = iconBitmap(head.bitmapId, values.value("image"));
        // An id that was not loaded gives null and draws nothing, just like a hidden icon.
        if (const Picture* chosen = shown == IconHidden ? nullptr : picture(shown))
            drawImage(canvas, chosen->image, head.posX, head.posY, transparentBlack);
        break;
    }
    case MovingImageKind: {
        if (main == nullptr || companion == nullptr)
            break;
        const Input* xInput = inputNamed(element, "x");
        const Input* yInput = inputNamed(element, "y");
        int dx = 0, dy = 0;
        const bool placed =
            wholePixels(stripOffset(values.value("x"), xInput->minValue, xInput->maxValue, main->image.width,
                                    companion->image.width),
                        dx) &&
            wholePixels(stripOffset(values.value("y"), yInput->minValue, yInput->maxValue, main->image.height,
                                    companion->image.height),
                        dy);
        if (placed)
            drawStrip(canvas, *main, *companion, head.posX, head.posY, dx, dy, transparentBlack);
        break;
    }
    case SpriteKind: {
        if (main == nullptr || companion == nullptr)
            break;
        const auto* sprite = as<SpriteElement>(element);
        // The transparent-black flag is not passed on: a sprite's black pixels are always drawn.
        const SpritePlacement at{static_cast<double>(head.pivotX), static_cast<double>(head.pivotY),
                                 values.value("x"), values.value("y"),
                                 sprite->imageScaleX, sprite->imageScaleY,
                                 values.value("angle")};
        // Scales near zero would blow up the divisions in drawSprite. The test uses absolute
        // values, so negative scales pass.
        const bool usable = std::isfinite(at.shiftX) && std::isfinite(at.shiftY) && std::isfinite(at.degrees) &&
                            std::abs(at.scaleX) > 1e-6 && std::abs(at.scaleY) > 1e-6 &&
                            std::isfinite(at.scaleX) && std::isfinite(at.scaleY) &&
                            std::abs(at.shiftX) < 1e6 && std::abs(at.shiftY) < 1e6;
        if (usable)
            drawSprite(canvas, *main, *companion, head.posX, head.posY, at);
        break;
    }
    default:
        break;
    }
}

}  // namespace host
