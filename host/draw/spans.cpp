/*
 * Splits pictures into runs along panel rows and draws those runs onto a canvas. Stretches found
 * by alpha become the fill, copy and over runs of a Layer, or the whole and partial runs of a
 * Coverage. Drawing goes row by row: it intersects the layer's runs with the canvas and with a
 * window, spans or boxes, and one shared routine then picks the pixel operation for each piece. A
 * HiddenRow, built for a single panel row, cuts out what occluders cover before that routine is
 * reached. Runs are found by row index, so they are pushed in ascending row order throughout.
 */
#include "host/draw/spans.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "host/draw/pixel_ops.h"

namespace host {

namespace {

using namespace pixel_ops;

// Opaque stretches this long or longer of one colour are filled rather than copied.
constexpr int MinFill = 16;

// Calls found(first, end, alpha) for each stretch of a row whose pixels are all
// opaque (alpha 255) or all partly transparent, leaving out transparent pixels.
template <class Found>
void forEachStretch(const Canvas& picture, int row, Found found)
{
    for (int col = 0; col < picture.width;) {
        const std::uint8_t alpha = picture.at(col, row).a;
        if (alpha == 0) {
            ++col;
            continue;
        }
        const bool opaque = alpha == 255;
        int end = col + 1;
        // A stretch ends at the row's end, at a transparent pixel, or where opaque turns to
        // partial or back. Alphas 0, 255, 255, 90, 0 give found(1, 3, true) and then found(3, 4,
        // false).
        while (end < picture.width && picture.at(end, row).a != 0 && (picture.at(end, row).a == 255) == opaque)
            ++end;
        found(col, end, opaque);
        col = end;
    }
}

// `n` pixels at `out` from one run of a layer, starting `offset` pixels into it,
// each taken as much as `coverage` says where it is given.
void drawPart(Rgba* out, const Layer& layer, const Layer::Run& run, int offset, int n, const std::uint8_t* coverage)
{
    // A Fill run stores a single colour, so the offset into the run must not move the pointer; for
    // the other kinds it skips the pixels cut off on the left.
    const Rgba* source = layer.pixels.data() + run.at + (run.kind == Layer::Kind::Fill ? 0 : offset);
    // Without coverage, Fill and Copy overwrite and are done here, while Over leaves the switch
    // for the loop below. With coverage every kind takes the loop, because each result has to be
    // mixed with what the canvas already holds.
    if (coverage == nullptr) {
        switch (run.kind) {
        case Layer::Kind::Fill:
            fill(out, n, *source);
            return;
        case Layer::Kind::Copy:
            copy(out, source, n);
            return;
        case Layer::Kind::Over:
            break;
        }
    }
    for (int k = 0; k < n; k += 2) {
        // With an odd n the last step handles one pixel, so neither the canvas, the source nor the
        // coverage is touched past the run's end.
        const int count = std::min(2, n - k);
        const __m128i d = load(out + k, count);
        __m128i r = run.kind == Layer::Kind::Fill ? load(source, 1) : load(source + k, count);
        if (run.kind == Layer::Kind::Fill)
            r = _mm_unpacklo_epi32(r, r);
        // Blending comes before the coverage mix: the window weighs the finished pixel against the
        // old one, d.
        if (run.kind == Layer::Kind::Over)
            r = over(r, d);
        if (coverage != nullptr)
            r = mix(r, d, coverage[k], count > 1 ? coverage[k + 1] : 0);
        store(out + k, r, count);
    }
}

}  // namespace

Spans mergedSpans(std::vector<std::vector<Span>>& rows)
{
    Spans spans;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::vector<Span>& row = rows[y];
        // Merging looks only at the next span, so it needs them sorted by start. The caller's rows
        // are left in this order.
        std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        for (std::size_t i = 0; i < row.size();) {
            Span merged = row[i++];
            // Touching spans merge as well as overlapping ones: [2, 5), [5, 9) and [12, 14) become
            // [2, 9) and [12, 14). The max keeps the longer end when one span lies inside another.
            while (i < row.size() && row[i].x0 <= merged.x1)
                merged.x1 = std::max(merged.x1, row[i++].x1);
            spans.push(static_cast<int>(y), merged);
        }
    }
    return spans;
}

HiddenRow::HiddenRow(Occluders hidden, int y)
{
    for (const Occluder& occluder : hidden) {
        int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
        if (occluder.chords != nullptr) {
            // Chords are indexed from the first row of the occluder's window, not from panel row
            // 0.
            const long r = static_cast<long>(y) - occluder.window->runs.firstRow();
            if (r < 0 || r >= static_cast<long>(occluder.chords->size()))
                continue;
            low = (*occluder.chords)[r].first;
            high = (*occluder.chords)[r].second;
        }
        for (const Coverage::Run& run : occluder.window->runs.row(y)) {
            const int a = std::max(run.x0, low), b = std::min(run.x1, high);
            // Partly covered pixels still show what lies below, so only whole runs hide anything.
            // A row whose chord is empty, {0, 0}, adds nothing, since a < b then fails.
            if (run.partial < 0 && a < b && count_ < MaxStretches)
                stretches_[count_++] = {a, b};
        }
    }
    // In order of their start (a handful at most), overlapping ones merged.
    for (int i = 1; i < count_; ++i) {
        for (int j = i; j > 0 && stretches_[j].a < stretches_[j - 1].a; --j)
            std::swap(stretches_[j], stretches_[j - 1]);
    }
    // Merges in place: the write position never passes the read position, so no stretch is
    // overwritten before it is read. visible() walks the result once from left to right and relies
    // on this order.
    int merged = 0;
    for (int i = 0; i < count_; ++i) {
        if (merged > 0 && stretches_[i].a <= stretches_[merged - 1].b)
            stretches_[merged - 1].b = std::max(stretches_[merged - 1].b, stretches_[i].b);
        else
            stretches_[merged++] = stretches_[i];
    }
    count_ = merged;
}

Layer layerFrom(const Canvas& picture, int x, int y)
{
    Layer layer;
    // Bounds start inside out, so the first run added sets all four sides.
    layer.bounds = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::min()};
    auto add = [&](int row, int first, int end, Layer::Kind kind) {
        // The run records the current size of `pixels` as its start, so it must be pushed before
        // its pixels are appended.
        layer.runs.push(y + row, {x + first, x + end, kind, static_cast<std::uint32_t>(layer.pixels.size())});
        layer.bounds = {std::min(layer.bounds.x0, x + first), std::min(layer.bounds.y0, y + row),
                        std::max(layer.bounds.x1, x + end), std::max(layer.bounds.y1, y + row + 1)};
        if (kind == Layer::Kind::Fill)
            layer.pixels.push_back(picture.at(first, row));
        else
            layer.pixels.insert(layer.pixels.end(), &picture.at(first, row), &picture.at(first, row) + (end - first));
    };
    for (int row = 0; row < picture.height; ++row) {
        forEachStretch(picture, row, [&](int first, int end, bool opaque) {
            if (!opaque) {
                add(row, first, end, Layer::Kind::Over);
                return;
            }
            // Opaque: long stretches of one colour filled, the pixels between them copied.
            int copyFrom = first;
            // copyFrom marks the first pixel not yet put in a run. For 40 opaque pixels where 5 to
            // 24 share a colour and no other repeat reaches 16, this adds Copy [0, 5), Fill [5,
            // 25) and, after the loop, Copy [25, 40).
            for (int col = first; col < end;) {
                int same = col + 1;
                while (same < end && picture.at(same, row) == picture.at(col, row))
                    ++same;
                if (same - col >= MinFill) {
                    if (copyFrom < col)
                        add(row, copyFrom, col, Layer::Kind::Copy);
                    add(row, col, same, Layer::Kind::Fill);
                    copyFrom = same;
                }
                col = same;
            }
            if (copyFrom < end)
                add(row, copyFrom, end, Layer::Kind::Copy);
        });
    }
    // A wholly transparent picture adds no runs; its inside-out bounds are replaced by an empty
    // box.
    if (layer.runs.all().empty())
        layer.bounds = {};
    return layer;
}

Coverage coverageFrom(const Canvas& window, int x, int y)
{
    Coverage coverage;
    for (int row = 0; row < window.height; ++row) {
        forEachStretch(window, row, [&](int first, int end, bool whole) {
            Coverage::Run run{x + first, x + end, -1};
            if (!whole) {
                // The run remembers where its amounts begin, one per column, so this is read
                // before they are appended.
                run.partial = static_cast<int>(coverage.amounts.size());
                for (int col = first; col < end; ++col)
                    coverage.amounts.push_back(window.at(col, row).a);
            }
            coverage.runs.push(y + row, run);
        });
    }
    return coverage;
}

void drawLayer(Canvas& canvas, const Layer& layer, int dx, int dy, Occluders hidden)
{
    const int first = std::max(layer.runs.firstRow() + dy, 0), end = std::min(layer.runs.endRow() + dy, canvas.height);
    for (int y = first; y < end; ++y) {
        Rgba* row = &canvas.at(0, y);
        const HiddenRow hiddenHere(hidden, y);
        for (const Layer::Run& run : layer.runs.row(y - dy)) {
            // Clipped in panel columns; drawPart gets the distance back into the run. A run
            // starting at 10 and moved by 5, drawn from panel column 18, starts at its pixel 3.
            const int a = std::max(run.x0 + dx, 0), b = std::min(run.x1 + dx, canvas.width);
            if (a < b)
                hiddenHere.visible(a, b, [&](int p, int q) {
                    drawPart(row + p, layer, run, p - dx - run.x0, q - p, nullptr);
                });
        }
    }
}

void drawLayerWithin(Canvas& canvas, const Layer& layer, const Spans& within, std::span<const Box> boxes,
                     Occluders hidden)
{
    // The rows span both the spans and the boxes; a row that one of them lacks simply yields
    // nothing from it.
    int first = within.firstRow(), end = within.endRow();
    for (const Box& box : boxes) {
        first = std::min(first, box.y0);
        end = std::max(end, box.y1);
    }
    first = std::max(first, 0);
    end = std::min(end, canvas.height);
    for (int y = first; y < end; ++y) {
        Rgba* row = &canvas.at(0, y);
        const std::span<const Layer::Run> runs = layer.runs.row(y);
        const auto draw = [&](int x0, int x1, const auto& through) {
            for (const Layer::Run& run : runs) {
                const int a = std::max({run.x0, x0, 0}), b = std::min({run.x1, x1, canvas.width});
                if (a < b)
                    through(a, b, [&](int p, int q) { drawPart(row + p, layer, run, p - run.x0, q - p, nullptr); });
            }
        };
        // Takes the same arguments as the box case but cuts nothing, so spans are drawn even where
        // occluders lie.
        const auto directly = [](int a, int b, auto&& drawn) { drawn(a, b); };
        for (const Span& span : within.row(y))
            draw(span.x0, span.x1, directly);
        std::optional<HiddenRow> hiddenHere;  // worked out for the row at its first box
        for (const Box& box : boxes) {
            if (y >= box.y0 && y < box.y1) {
                if (!hiddenHere)
                    hiddenHere.emplace(hidden, y);
                draw(box.x0, box.x1, [&](int a, int b, auto&& drawn) { hiddenHere->visible(a, b, drawn); });
            }
        }
    }
}

Spans visibleSpans(const Spans& spans, Occluders hidden)
{
    Spans visible;
    for (int y = spans.firstRow(); y < spans.endRow(); ++y) {
        const HiddenRow hiddenHere(hidden, y);
        for (const Span& span : spans.row(y))
            hiddenHere.visible(span.x0, span.x1, [&](int a, int b) { visible.push(y, {a, b}); });
    }
    return visible;
}

Coverage visibleCoverage(const Coverage& window, Occluders hidden)
{
    Coverage visible;
    // All amounts are copied, including those of hidden pixels, so the indices held by the runs
    // stay valid.
    visible.amounts = window.amounts;
    for (int y = window.runs.firstRow(); y < window.runs.endRow(); ++y) {
        const HiddenRow hiddenHere(hidden, y);
        for (const Coverage::Run& run : window.runs.row(y)) {
            hiddenHere.visible(run.x0, run.x1, [&](int a, int b) {
                // A cut on the left moves the start of the amounts along with it: a run from
                // column 10 with amounts at 40, visible from 13, gets 43.
                visible.runs.push(y, {a, b, run.partial < 0 ? -1 : run.partial + (a - run.x0)});
            });
        }
    }
    return visible;
}

void drawLayerThrough(Canvas& canvas, const Layer& layer, int dx, int dy, const Coverage& window, Occluders hidden)
{
    const int first = std::max(window.runs.firstRow(), 0), end = std::min(window.runs.endRow(), canvas.height);
    for (int y = first; y < end; ++y) {
        const std::span<const Layer::Run> shown = layer.runs.row(y - dy);
        if (shown.empty())
            continue;
        Rgba* row = &canvas.at(0, y);
        const HiddenRow hiddenHere(hidden, y);
        for (const Coverage::Run& through : window.runs.row(y)) {
            for (const Layer::Run& run : shown) {
                const int a = std::max({through.x0, run.x0 + dx, 0});
                const int b = std::min({through.x1, run.x1 + dx, canvas.width});
                if (a < b)
                    hiddenHere.visible(a, b, [&](int p, int q) {
                        // Amounts follow the window's run, whereas the offset passed to drawPart
                        // follows the layer's run; the two start at different columns.
                        const std::uint8_t* amounts =
                            through.partial < 0 ? nullptr : window.amounts.data() + through.partial + (p - through.x0);
                        drawPart(row + p, layer, run, p - dx - run.x0, q - p, amounts);
                    });
            }
        }
    }
}

}  // namespace host
