/*
 * Reduces RGB pixels to a 256-entry palette with one index per pixel, and lays the result out as
 * an 8-bit BMP. quantise() works on the distinct colours and their counts: key colours take the
 * first places, near copies fold into them, and the others stay exact if they fit or go through
 * medianCut(). Grey and tint fillers complete the palette around black's fixed entry. Only then is
 * each distinct colour matched, because inserting black shifts the entries after it.
 */
#include "indexed.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

namespace {

constexpr Rgb kBlack{0, 0, 0};

struct Weighted {
    Rgb c;
    uint64_t n;
};

int channel(const Rgb& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// Per channel this is the sum of n*c*c minus the squared sum of n*c over the total count: values 0
// and 10, once each, give 100 - 100 / 2 = 50. The box must not be empty.
double spread(const std::vector<Weighted>& box) {
    // Weighted squared error of the box about its mean.
    double n = 0, s[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
    for (const auto& w : box) {
        n += w.n;
        for (int k = 0; k < 3; ++k) {
            s[k] += double(channel(w.c, k)) * w.n;
            s2[k] += double(channel(w.c, k)) * channel(w.c, k) * w.n;
        }
    }
    double e = 0;
    for (int k = 0; k < 3; ++k) e += s2[k] - s[k] * s[k] / n;
    return e;
}

// Median cut of the free colours into at most `budget` representatives.
std::vector<Rgb> medianCut(std::vector<Weighted> colours, size_t budget) {
    std::vector<std::vector<Weighted>> boxes;
    if (!colours.empty()) boxes.push_back(std::move(colours));
    while (boxes.size() < budget) {
        size_t best = boxes.size();
        double bestErr = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].size() < 2) continue;
            const double e = spread(boxes[i]);
            if (e > bestErr) bestErr = e, best = i;
        }
        // No box of two or more colours has any error left, so the result may stay below the
        // budget.
        if (best == boxes.size()) break;
        auto& box = boxes[best];
        int axis = 0, widest = -1;
        for (int k = 0; k < 3; ++k) {
            int lo = 255, hi = 0;
            for (const auto& w : box) lo = std::min(lo, channel(w.c, k)), hi = std::max(hi, channel(w.c, k));
            if (hi - lo > widest) widest = hi - lo, axis = k;
        }
        // Ties on the axis fall back to the whole colour, which makes the cut independent of the
        // input order.
        std::sort(box.begin(), box.end(), [axis](const Weighted& a, const Weighted& b) {
            return channel(a.c, axis) != channel(b.c, axis) ? channel(a.c, axis) < channel(b.c, axis)
                                                            : a.c < b.c;
        });
        uint64_t total = 0;
        for (const auto& w : box) total += w.n;
        uint64_t run = 0;
        size_t cut = 1;
        // Stops before the last colour so that the upper part keeps at least one: counts 1, 1, 6
        // never reach half of 8 in the loop and are cut after the second.
        for (size_t i = 0; i + 1 < box.size(); ++i) {
            run += box[i].n;
            cut = i + 1;
            if (run * 2 >= total) break;
        }
        std::vector<Weighted> upper(box.begin() + cut, box.end());
        box.resize(cut);
        // push_back may relocate the boxes, so `box` must not be used after it.
        boxes.push_back(std::move(upper));
    }
    std::vector<Rgb> out;
    for (const auto& box : boxes) {
        double n = 0, s[3] = {0, 0, 0};
        for (const auto& w : box) {
            n += w.n;
            for (int k = 0; k < 3; ++k) s[k] += double(channel(w.c, k)) * w.n;
        }
        auto q = [&](int k) { return uint8_t(std::clamp(int(s[k] / n + 0.5), 0, 255)); };
        out.push_back({q(0), q(1), q(2)});
    }
    return out;
}

// Squared distance with green weighing most; zero only for equal colours, and at most 9 * 255 *
// 255, which fits an int.
int distance2(const Rgb& a, const Rgb& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace

Indexed quantise(int width, int height, const std::vector<Rgb>& pixels, const PaletteRules& rules) {
    std::map<Rgb, uint64_t> counts;
    for (const Rgb& c : pixels) ++counts[c];
    const bool usesBlack = counts.count(kBlack) > 0;
    const bool wantBlack = usesBlack || rules.forceBlack;
    if (usesBlack && rules.blackEntry < 0) throw std::logic_error("pure black in a picture that forbids it");

    std::vector<Rgb> list;  // palette without black, in order
    std::set<Rgb> inList;
    for (const Rgb& k : rules.keys)
        if (k != kBlack && inList.insert(k).second) list.push_back(k);

    // A shade within a few steps of a key colour is that colour: edges must not leave
    // near-copies of the meaningful colours (a 254 white beside the 255 one).
    std::map<Rgb, Rgb> snap;
    // The first key in list order within 3 on every channel wins, not the nearest: a grey of 252
    // snaps to a 255 white, 251 does not. Keys themselves are skipped, so keys one step apart stay
    // separate.
    for (const auto& [c, n] : counts) {
        if (c == kBlack || inList.count(c)) continue;
        for (const Rgb& k : list)
            if (std::abs(c.r - k.r) <= 3 && std::abs(c.g - k.g) <= 3 && std::abs(c.b - k.b) <= 3) {
                snap[c] = k;
                break;
            }
    }
    std::vector<Weighted> free;
    for (const auto& [c, n] : counts)
        if (c != kBlack && !inList.count(c) && !snap.count(c)) free.push_back({c, n});
    const size_t budget = 256 - list.size() - (wantBlack ? 1 : 0);
    std::vector<Rgb> extra;
    if (free.size() <= budget) {
        for (const auto& w : free) extra.push_back(w.c);
    } else {
        extra = medianCut(std::move(free), budget);
    }
    // Averages from the median cut can coincide with a key or with each other; the set drops those
    // and fillTo makes up the number.
    for (const Rgb& c : extra)
        if (c != kBlack && inList.insert(c).second) list.push_back(c);

    // Unused entries get distinct greys and tints so that every colour has one entry only.
    auto fillTo = [&](size_t n) {
        for (int v = 255; v >= 0 && list.size() < n; --v)
            for (const Rgb& f : {Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}, Rgb{uint8_t(v), uint8_t(v), 0},
                                 Rgb{0, uint8_t(v), uint8_t(v)}}) {
                if (list.size() >= n) break;
                if (f != kBlack && inList.insert(f).second) list.push_back(f);
            }
    };
    Indexed img;
    img.width = width;
    img.height = height;
    if (wantBlack) {
        // The insert needs that many entries before it: with blackEntry 155, a list of 9 colours
        // first grows to 155, and black lands at index 155. A longer list has its later colours
        // moved up by one.
        fillTo(size_t(rules.blackEntry));
        list.insert(list.begin() + rules.blackEntry, kBlack);
    }
    fillTo(256);
    if (list.size() != 256) throw std::logic_error("palette is not 256 entries");
    std::copy(list.begin(), list.end(), img.palette.begin());

    std::map<Rgb, uint8_t> lookup;
    for (const auto& [c0, n] : counts) {
        const Rgb c = snap.count(c0) ? snap[c0] : c0;
        int best = -1, bestD = 0;
        for (int i = 0; i < 256; ++i) {
            // Black may be the nearest entry and still be wrong: {2, 2, 2} lies 36 from black but
            // 324 from {8, 8, 8}, and is given the latter if nothing else is closer.
            if (img.palette[i] == kBlack && c != kBlack) continue;
            const int d = distance2(c, img.palette[i]);
            if (best < 0 || d < bestD) best = i, bestD = d;
            if (d == 0) break;
        }
        lookup[c0] = uint8_t(best);
    }
    img.index.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) img.index[i] = lookup[pixels[i]];
    return img;
}

std::vector<uint8_t> encodeBmp(const Indexed& img) {
    // BMP rows are padded to a multiple of 4 bytes: width 23 gives stride 24, so 330 rows take
    // 7920 bytes and the file 1078 more.
    const uint32_t stride = (uint32_t(img.width) + 3) & ~3u;
    const uint32_t imageSize = stride * uint32_t(img.height);
    const uint32_t offset = 14 + 40 + 1024;
    std::vector<uint8_t> out;
    out.reserve(offset + imageSize);
    auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    u32(offset + imageSize);
    u16(0);
    u16(0);
    u32(offset);
    u32(40);
    u32(uint32_t(img.width));
    u32(uint32_t(img.height));  // positive: bottom row first
    u16(1);
    u16(8);
    u32(0);
    u32(imageSize);
    u32(uint32_t(img.pixelsPerMetre));
    u32(uint32_t(img.pixelsPerMetre));
    u32(256);
    u32(256);
    for (const Rgb& c : img.palette) out.insert(out.end(), {c.b, c.g, c.r, 0});
    for (int y = img.height - 1; y >= 0; --y) {
        const uint8_t* row = &img.index[size_t(y) * img.width];
        out.insert(out.end(), row, row + img.width);
        for (uint32_t p = img.width; p < stride; ++p) out.push_back(0);
    }
    return out;
}
