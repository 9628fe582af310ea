#include "host/draw/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <emmintrin.h>

#include "host/draw/bitmaps.h"
#include "host/draw/placement.h"

namespace host {

using namespace gauge;

namespace {

constexpr std::uint32_t CompanionOffset = 3;
constexpr Rgba WindowColour{1, 1, 1, 255};

bool pureBlack(const Rgba& p)
{
    return p.r == 0 && p.g == 0 && p.b == 0;
}

std::uint32_t pack(const Rgba& p)
{
    return p.r | p.g << 8 | p.b << 16 | static_cast<std::uint32_t>(p.a) << 24;
}

// Runs of the pixels of each row for which `wanted` holds.
template <class Wanted>
std::vector<Picture::Run> runs(const Canvas& image, Wanted wanted)
{
    std::vector<Picture::Run> found;
    for (int y = 0; y < image.height; ++y) {
        int start = -1;
        for (int x = 0; x <= image.width; ++x) {
            const bool in = x < image.width && wanted(image.at(x, y));
            if (in && start < 0)
                start = x;
            if (!in && start >= 0) {
                found.push_back({y, start, x});
                start = -1;
            }
        }
    }
    return found;
}

Picture decode(const Bitmap& bitmap)
{
    Picture picture;
    picture.image = Canvas(bitmap.width, bitmap.height, Rgba{});
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const Rgb& c = bitmap.rgb(x, y);
            picture.image.at(x, y) = {c[0], c[1], c[2], 255};
        }
    }
    picture.window = runs(picture.image, [](const Rgba& p) { return p == WindowColour; });
    picture.painted = runs(picture.image, [](const Rgba& p) { return !pureBlack(p); });
    const int stride = bitmap.width + 2;
    picture.padded.resize(static_cast<std::size_t>(stride) * (bitmap.height + 2));
    for (int y = -1; y <= bitmap.height; ++y) {
        for (int x = -1; x <= bitmap.width; ++x) {
            const Rgba& p = picture.image.at(std::clamp(x, 0, bitmap.width - 1), std::clamp(y, 0, bitmap.height - 1));
            picture.padded[static_cast<std::size_t>(y + 1) * stride + (x + 1)] = pack(p);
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

// Fixed images, sliders and icons: the picture with its top-left corner at (x, y).
void drawImage(Canvas& canvas, const Picture& picture, int x, int y, bool transparentBlack)
{
    const Canvas& image = picture.image;
    auto copy = [&](int row, int x0, int x1) {
        const int to = y + row;
        const int first = std::max(x0, -x), last = std::min(x1, canvas.width - x);
        if (to < 0 || to >= canvas.height || first >= last)
            return;
        std::copy(&image.at(first, row), &image.at(first, row) + (last - first), &canvas.at(x + first, to));
    };
    if (transparentBlack) {
        for (const Picture::Run& run : picture.painted)
            copy(run.y, run.x0, run.x1);
    } else {
        for (int row = 0; row < image.height; ++row)
            copy(row, 0, image.width);
    }
}

// A strip behind its window: window pixel (c, r) shows strip pixel (c + dx, r + dy).
void drawStrip(Canvas& canvas, const Picture& strip, const Picture& window, int x, int y, int dx, int dy,
               bool transparentBlack)
{
    for (const Picture::Run& run : window.window) {
        const int row = y + run.y, stripRow = run.y + dy;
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
    double scaleX, scaleY;
    double degrees;         // counter-clockwise on the picture
};

// The bilinear mix of the 2 x 2 pixels at p (the row below `stride` words on), with
// weights of 128 on the right and lower pixels: 8 lanes of 16 bits carry the two
// columns, so every product stays below 2^15. Equal pixels mix to themselves exactly.
inline std::uint32_t bilinear(const std::uint32_t* p, int stride, int wx, int wy)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)), zero);
    const __m128i down = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(128 - wy))),
                      _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(wy)))),
        7);
    const short l = static_cast<short>(128 - wx), r = static_cast<short>(wx);
    const __m128i weighted = _mm_mullo_epi16(down, _mm_set_epi16(r, r, r, r, l, l, l, l));
    const __m128i across = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 7);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(across, across)));
}

// Narrows [from, to) to the steps k at which start + k * step lies in [low, high).
void clipSteps(std::int32_t start, std::int32_t step, std::int32_t low, std::int32_t high, int& from, int& to)
{
    if (step == 0) {
        if (start < low || start >= high)
            to = from;
        return;
    }
    // Smallest k with start + k * step >= low (step > 0), and so on, in exact integers.
    auto ceilDiv = [](std::int64_t a, std::int64_t b) { return a / b + ((a % b != 0) && ((a < 0) == (b < 0))); };
    std::int64_t first, end;
    if (step > 0) {
        first = ceilDiv(std::int64_t{low} - start, step);
        end = ceilDiv(std::int64_t{high} - start, step);
    } else {
        first = ceilDiv(std::int64_t{start} - high + 1, -std::int64_t{step});
        end = ceilDiv(std::int64_t{start} - low + 1, -std::int64_t{step});
    }
    from = static_cast<int>(std::max<std::int64_t>(from, first));
    to = static_cast<int>(std::min<std::int64_t>(to, end));
    if (to < from)
        to = from;
}

// A sprite: every window pixel of the mask (placed at x, y) shows the turned,
// scaled and shifted image, sampled bilinearly, black included; a window pixel
// whose point falls outside the image is left as it is.
void drawSprite(Canvas& canvas, const Picture& image, const Picture& mask, int x, int y, const SpritePlacement& at)
{
    const double radians = at.degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    // Design point p shows image point (R(-angle)(p - pivot) - shift) / scale from the image's
    // centre. Below, u and v count in centres of the padded image's pixels: the image's own
    // pixel i has its centre at i + 1, and its edge at 0.5 (left) and width + 0.5 (right).
    const double ux = c / at.scaleX, uy = -s / at.scaleX;
    const double vx = s / at.scaleY, vy = c / at.scaleY;
    const double u0 = -at.shiftX / at.scaleX + image.image.width / 2.0 + 0.5;
    const double v0 = -at.shiftY / at.scaleY + image.image.height / 2.0 + 0.5;
    // Points inside the image lie in [0.5, size + 0.5); 16.16 fixed point from here on.
    constexpr double One = 65536.0;
    const auto fixed = [](double value) { return static_cast<std::int32_t>(std::floor(value * One)); };
    const std::int32_t lowU = fixed(0.5), highU = fixed(image.image.width + 0.5);
    const std::int32_t lowV = fixed(0.5), highV = fixed(image.image.height + 0.5);
    const std::int32_t stepU = fixed(ux), stepV = fixed(vx);
    const int stride = image.image.width + 2;
    const std::uint32_t* pixels = image.padded.data();
    constexpr double Far = 1 << 14;  // keeps the fixed-point values far from overflow
    for (const Picture::Run& run : mask.window) {
        const int row = y + run.y;
        if (row < 0 || row >= canvas.height)
            continue;
        const int first = std::max(x + run.x0, 0), last = std::min(x + run.x1, canvas.width);
        if (first >= last)
            continue;
        const double dy = row + 0.5 - at.pivotY, dx = first + 0.5 - at.pivotX;
        const double u = u0 + ux * dx + uy * dy, v = v0 + vx * dx + vy * dy;
        const double uEnd = u + ux * (last - first), vEnd = v + vx * (last - first);
        if (std::max(std::abs(u), std::abs(uEnd)) > Far || std::max(std::abs(v), std::abs(vEnd)) > Far)
            continue;  // the whole run lies far outside the image
        std::int32_t fu = fixed(u), fv = fixed(v);
        // The columns whose points lie inside the image on both axes.
        int from = 0, to = last - first;
        clipSteps(fu, stepU, lowU, highU, from, to);
        clipSteps(fv, stepV, lowV, highV, from, to);
        fu += from * stepU;
        fv += from * stepV;
        Rgba* out = &canvas.at(first, row);
        for (int k = from; k < to; ++k, fu += stepU, fv += stepV) {
            // The four neighbours of the point: padded pixels (i, j) to (i + 1, j + 1).
            const std::uint32_t* p = pixels + (fv >> 16) * stride + (fu >> 16);
            const std::uint32_t word = bilinear(p, stride, (fu >> 9) & 0x7F, (fv >> 9) & 0x7F);
            std::memcpy(static_cast<void*>(out + k), &word, sizeof word);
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
            drawImage(canvas, *main, head.posX, head.posY, transparentBlack);
        break;
    case SliderKind: {
        int dx = 0, dy = 0;
        if (main != nullptr && wholePixels(values.value("x"), dx) && wholePixels(values.value("y"), dy))
            drawImage(canvas, *main, head.posX + dx, head.posY + dy, transparentBlack);
        break;
    }
    case IconKind: {
        const unsigned shown = iconBitmap(head.bitmapId, values.value("image"));
        if (const Picture* chosen = shown == IconHidden ? nullptr : picture(shown))
            drawImage(canvas, *chosen, head.posX, head.posY, transparentBlack);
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
        const SpritePlacement at{static_cast<double>(head.pivotX), static_cast<double>(head.pivotY),
                                 values.value("x"), values.value("y"),
                                 sprite->imageScaleX, sprite->imageScaleY,
                                 values.value("angle")};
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
