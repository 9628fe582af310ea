#include "host/draw/sampling.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <emmintrin.h>

#include "host/draw/pixel_ops.h"

namespace host {

namespace {

using namespace pixel_ops;

// A stretch [first, end) of a run.
struct Stretch {
    int first, end;
};

// Points inside a run are 17.15 fixed point: 15 fraction bits, of which bits 8 to 14
// are the bilinear weight.
constexpr int FractionBits = 15;
constexpr double One = 1 << FractionBits;

std::uint32_t pack(const Rgba& p)
{
    return p.r | p.g << 8 | p.b << 16 | static_cast<std::uint32_t>(p.a) << 24;
}

// floor and ceil of values already known to lie well inside the int range.
int floorInt(double value)
{
    const int t = static_cast<int>(value);
    return t - (t > value);
}
int ceilInt(double value)
{
    const int t = static_cast<int>(value);
    return t + (t < value);
}

std::int32_t toFixed(double value)
{
    return floorInt(value * One);
}

// Narrows [from, to) to the k at which a + k * step lies in [low, high), k found
// through the step's reciprocal and made exact by the test itself.
void clip(double a, double step, double reciprocal, double low, double high, int& from, int& to)
{
    if (!std::isfinite(a)) {
        to = from;
        return;
    }
    if (step == 0.0) {
        if (!(a >= low && a < high))
            to = from;
        return;
    }
    const auto inside = [&](int k) {
        const double at = a + k * step;
        return at >= low && at < high;
    };
    // As reals, k in [first, end) for a rising step and in (first, end] for a falling one.
    const double lo = from - 1.0, hi = to + 1.0;
    const double toLow = std::clamp((low - a) * reciprocal, lo, hi), toHigh = std::clamp((high - a) * reciprocal, lo, hi);
    int first = std::clamp(step > 0.0 ? ceilInt(toLow) : floorInt(toHigh) + 1, from, to);
    int end = std::clamp(step > 0.0 ? ceilInt(toHigh) : floorInt(toLow) + 1, from, to);
    // The reciprocal is off by a rounding at most: a step or two puts either end right.
    for (int i = 0; i < 2 && first > from && inside(first - 1); ++i)
        --first;
    for (int i = 0; i < 2 && first < to && !inside(first); ++i)
        ++first;
    for (int i = 0; i < 2 && end < to && inside(end); ++i)
        ++end;
    for (int i = 0; i < 2 && end > from && !inside(end - 1); ++i)
        --end;
    from = first;
    to = std::max(end, first);
}

// a + (b - a) w for 16-bit lanes of channels (0 to 255), with w = weight / 128 held
// as weight * 256: pmulhw takes the high half of 2 (b - a) weight 256.
[[gnu::always_inline]] inline __m128i lerp(__m128i a, __m128i b, __m128i weight)
{
    const __m128i difference = _mm_sub_epi16(b, a);
    return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_add_epi16(difference, difference), weight));
}

// One point's left and right neighbours (16-bit channels, left in the low half),
// mixed down from their row (`above`) to the next (`below`) by `wy` (in all lanes).
[[gnu::always_inline]] inline __m128i down(const std::uint32_t* above, const std::uint32_t* below, __m128i wy)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(above)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(below)), zero);
    return lerp(top, bottom, wy);
}

// Bilinear samples at two points, uv = [u0 v0 u1 v1]: 17.15 fixed point in padded-
// picture coordinates, whose integer part is the upper-left neighbour and whose
// fraction weighs the right and lower ones. Weights have 7 bits (fraction bits 8
// to 14, already where the multiply wants them), and each mix is a + (b - a) w, so
// that equal neighbours give themselves exactly. The two pixels come back in the
// low 64 bits. `rowStep` holds (1, stride) in each 32-bit lane; `below` is the
// padded picture one row on.
[[gnu::always_inline]] inline __m128i sample2(const std::uint32_t* pixels, const std::uint32_t* below, __m128i rowStep,
                                              __m128i uv)
{
    const __m128i whole = _mm_srli_epi32(uv, FractionBits);
    const __m128i at = _mm_madd_epi16(_mm_packs_epi32(whole, whole), rowStep);  // [i0 i1 i0 i1]
    __m128i w = _mm_and_si128(uv, _mm_set1_epi32(0x7F00));
    w = _mm_or_si128(w, _mm_slli_epi32(w, 16));  // [wx0 wy0 wx1 wy1], each in both 16-bit halves
    const int i0 = _mm_cvtsi128_si32(at), i1 = _mm_cvtsi128_si32(_mm_srli_epi64(at, 32));
    const __m128i a = down(pixels + i0, below + i0, _mm_shuffle_epi32(w, 0x55));
    const __m128i b = down(pixels + i1, below + i1, _mm_shuffle_epi32(w, 0xFF));
    const __m128i across = lerp(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), _mm_shuffle_epi32(w, 0xA0));
    return _mm_packus_epi16(across, across);
}

// The sample as it meets the `count` (1 or 2) pixels `d` below it, taking `coverage` of each.
[[gnu::always_inline]] inline __m128i meet(__m128i sample, __m128i d, const std::uint8_t* coverage, int count)
{
    return mix(sample, d, coverage[0], count > 1 ? coverage[1] : 0);
}

// n pixels from `out` on, the first at (fu, fv), each next one a step (su, sv) on;
// `partial`: each pixel takes its coverage of the sample, else the sample is the pixel.
template <bool partial>
void walk(Rgba* out, int n, std::int32_t fu, std::int32_t fv, std::int32_t su, std::int32_t sv,
          const SampledImage& image, const std::uint8_t* coverage)
{
    const int stride = image.width() + 2;
    const std::uint32_t* pixels = image.padded.data();
    const std::uint32_t* below = pixels + stride;
    const __m128i rowStep = _mm_set1_epi32(stride << 16 | 1);
    int k = 0;
    if (n >= 2) {
        // A run of two or more points inside the picture steps less than its size each time.
        __m128i uv = _mm_set_epi32(fv + sv, fu + su, fv, fu);
        const __m128i step = _mm_set_epi32(2 * sv, 2 * su, 2 * sv, 2 * su);
        for (; k + 2 <= n; k += 2) {
            __m128i* at = reinterpret_cast<__m128i*>(out + k);
            const __m128i sample = sample2(pixels, below, rowStep, uv);
            if constexpr (partial)
                _mm_storel_epi64(at, meet(sample, _mm_loadl_epi64(at), coverage + k, 2));
            else
                _mm_storel_epi64(at, sample);
            uv = _mm_add_epi32(uv, step);
        }
    }
    if (k == n)
        return;
    // An odd run's last pixel.
    const std::int32_t u = fu + k * su, v = fv + k * sv;
    const __m128i sample = sample2(pixels, below, rowStep, _mm_set_epi32(v, u, v, u));
    if constexpr (partial)
        store(out + k, meet(sample, load(out + k, 1), coverage + k, 1), 1);
    else
        store(out + k, sample, 1);
}

// Samples [from, to) of a run whose first point is (u, v), stepping (su, sv) in fixed point.
template <bool partial>
void sampleClipped(Rgba* out, int from, int to, double u, double v, double du, double dv, std::int32_t su,
                   std::int32_t sv, const SampledImage& image, const std::uint8_t* coverage)
{
    // In the padded picture, the integer part of u + 0.5 is a point's upper-left
    // neighbour; inside the picture it is positive, so truncating is flooring.
    const auto fixedInside = [](double value) { return static_cast<std::int32_t>(value * One); };
    const std::int32_t fu = fixedInside(u + du * from + 0.5), fv = fixedInside(v + dv * from + 0.5);
    walk<partial>(out + from, to - from, fu, fv, su, sv, image, partial ? coverage + from : nullptr);
}

// Boxes around the pixels that are not `surround`: one per band of rows, bands
// next to each other with about the same columns merged; one box around them all
// where that gives too many.
std::vector<SampledImage::ContentBox> contentBoxes(const Canvas& picture, Rgba surround)
{
    constexpr int Band = 16;
    std::vector<SampledImage::ContentBox> boxes;
    SampledImage::ContentBox all{picture.width, picture.height, 0, 0};
    for (int y0 = 0; y0 < picture.height; y0 += Band) {
        SampledImage::ContentBox band{picture.width, picture.height, 0, 0};
        for (int y = y0; y < std::min(y0 + Band, picture.height); ++y) {
            for (int x = 0; x < picture.width; ++x) {
                if (!(picture.at(x, y) == surround))
                    band = {std::min(band.x0, x), std::min(band.y0, y), std::max(band.x1, x + 1), std::max(band.y1, y + 1)};
            }
        }
        if (band.x0 >= band.x1)
            continue;
        all = {std::min(all.x0, band.x0), std::min(all.y0, band.y0), std::max(all.x1, band.x1), std::max(all.y1, band.y1)};
        SampledImage::ContentBox* last = boxes.empty() ? nullptr : &boxes.back();
        if (last != nullptr && last->y1 >= band.y0 - 1 && std::abs(last->x0 - band.x0) <= 2 && std::abs(last->x1 - band.x1) <= 2)
            *last = {std::min(last->x0, band.x0), last->y0, std::max(last->x1, band.x1), band.y1};
        else
            boxes.push_back(band);
    }
    if (boxes.size() > SampledImage::MaxContentBoxes)
        boxes = {all};
    return boxes;
}

}  // namespace

SampledImage sampledImage(Canvas picture)
{
    SampledImage image;
    const int width = picture.width, height = picture.height, stride = width + 2;
    image.padded.resize(static_cast<std::size_t>(stride) * (height + 2));
    for (int y = -1; y <= height; ++y) {
        for (int x = -1; x <= width; ++x) {
            const Rgba& p = picture.at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
            image.padded[static_cast<std::size_t>(y + 1) * stride + (x + 1)] = pack(p);
        }
    }
    image.surround = picture.at(0, 0);
    image.content = contentBoxes(picture, image.surround);
    const auto& boxes = image.content;
    image.fillsSurround = !(boxes.size() == 1 && boxes[0].x0 == 0 && boxes[0].y0 == 0 && boxes[0].x1 == width &&
                            boxes[0].y1 == height);
    image.picture = std::move(picture);
    return image;
}

SampledImage shrunk(const SampledImage& image, double scaleX, double scaleY)
{
    const int width = std::max(1, static_cast<int>(std::lround(image.width() * std::min(scaleX, 1.0))));
    const int height = std::max(1, static_cast<int>(std::lround(image.height() * std::min(scaleY, 1.0))));
    return sampledImage(resized(image.picture, width, height));
}

Mapping Mapping::scaled(double kx, double ky) const
{
    return {u0 * kx, dudx * kx, dudy * kx, v0 * ky, dvdx * ky, dvdy * ky};
}

Mapping Mapping::from(int x, int y) const
{
    return {u0 + dudx * x + dudy * y, dudx, dudy, v0 + dvdx * x + dvdy * y, dvdx, dvdy};
}

Sampler::Sampler(const SampledImage& image, const Mapping& map) : image_(image), map_(map)
{
    for (auto [axis, step] : {std::pair{&u_, map.dudx}, std::pair{&v_, map.dvdx}}) {
        axis->step = step;
        axis->reciprocal = step == 0.0 ? 0.0 : 1.0 / step;
        // A run of two or more points inside the picture steps less than its size
        // each time; a steeper step leaves one point at most, which needs no step.
        axis->fixedStep = std::abs(step) < 16384.0 ? toFixed(step) : 0;
    }
}

bool Sampler::inBox(double u, double v, int first, int last, double left, double top, double right,
                    double bottom) const
{
    const double u1 = u + u_.step * first, v1 = v + v_.step * first;
    const double u2 = u + u_.step * last, v2 = v + v_.step * last;
    return u1 >= left && u1 < right && v1 >= top && v1 < bottom && u2 >= left && u2 < right && v2 >= top && v2 < bottom;
}

void Sampler::run(Canvas& canvas, int y, int x0, int x1, const std::uint8_t* coverage) const
{
    if (y < 0 || y >= canvas.height)
        return;
    int from = std::max(0, -x0), to = std::min(x1, canvas.width) - x0;
    if (from >= to)
        return;
    const double u = map_.u0 + map_.dudx * x0 + map_.dudy * y;
    const double v = map_.v0 + map_.dvdx * x0 + map_.dvdy * y;
    // The picture is a box: a run whose two ends lie inside it lies inside it all.
    if (!inBox(u, v, from, to - 1, 0.0, 0.0, image_.width(), image_.height())) {
        clip(u, u_.step, u_.reciprocal, 0.0, image_.width(), from, to);
        clip(v, v_.step, v_.reciprocal, 0.0, image_.height(), from, to);
        if (from >= to)
            return;
    }
    Rgba* out = &canvas.at(x0, y);
    if (coverage != nullptr) {
        sampleClipped<true>(out, from, to, u, v, u_.step, v_.step, u_.fixedStep, v_.fixedStep, image_, coverage);
        return;
    }
    const auto sample = [&](int first, int end) {
        sampleClipped<false>(out, first, end, u, v, u_.step, v_.step, u_.fixedStep, v_.fixedStep, image_, nullptr);
    };
    if (!image_.fillsSurround) {
        sample(from, to);
        return;
    }
    // Whole pixels: the points whose neighbours all lie in the picture's surround
    // are that colour. Where the run meets a content box, with a pixel to spare for
    // the mix and half a pixel for rounding, it is sampled; elsewhere filled.
    const double u1 = u + u_.step * from, v1 = v + v_.step * from;
    const double u2 = u + u_.step * (to - 1), v2 = v + v_.step * (to - 1);
    Stretch parts[SampledImage::MaxContentBoxes];
    int count = 0;
    for (const SampledImage::ContentBox& box : image_.content) {
        const double left = box.x0 - 1.0, top = box.y0 - 1.0, right = box.x1 + 1.0, bottom = box.y1 + 1.0;
        if ((u1 < left && u2 < left) || (u1 >= right && u2 >= right) || (v1 < top && v2 < top) ||
            (v1 >= bottom && v2 >= bottom))
            continue;  // both ends beyond one side of it
        int first = from, end = to;
        if (!inBox(u, v, from, to - 1, left, top, right, bottom)) {
            clip(u, u_.step, u_.reciprocal, left, right, first, end);
            clip(v, v_.step, v_.reciprocal, top, bottom, first, end);
        }
        if (first < end)
            parts[count++] = {first, end};
    }
    for (int i = 1; i < count; ++i) {  // in order of their start: a few at most
        for (int j = i; j > 0 && parts[j].first < parts[j - 1].first; --j)
            std::swap(parts[j], parts[j - 1]);
    }
    int at = from;
    for (int i = 0; i < count; ++i) {
        if (parts[i].end <= at)
            continue;
        const int first = std::max(parts[i].first, at);
        fill(out + at, first - at, image_.surround);
        sample(first, parts[i].end);
        at = parts[i].end;
    }
    fill(out + at, to - at, image_.surround);
}

}  // namespace host
