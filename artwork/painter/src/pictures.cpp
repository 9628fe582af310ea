#include "pictures.h"

#include "lettering.h"
#include "contract/bitmap_ids.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWindow{1, 1, 1};
constexpr Rgb kField{8, 8, 8};
constexpr Rgb kShadow{13, 13, 13};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kFaceWhite{254, 254, 254};  // the background's white
constexpr Rgb kRed{192, 0, 0};
constexpr Rgb kDarkRed{119, 0, 0};
constexpr Rgb kPaleRed{244, 209, 209};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kLight{242, 242, 242};
constexpr Rgb kLow{209, 209, 209};
constexpr Rgb kEdge{46, 46, 46};
constexpr Rgb kKnobFace{65, 67, 75};
constexpr Rgb kKnobRing{75, 77, 88};

Rgb grey(int v) { return {uint8_t(v), uint8_t(v), uint8_t(v)}; }

Picture finish(int id, const Canvas& c, PaletteRules rules, int ppm = 2834) {
    Picture p{id, quantise(c.width(), c.height(), c.pixels(), rules)};
    p.image.pixelsPerMetre = ppm;
    return p;
}

// A word of one kind of lettering spaced out so that its ink spans the pixel edges x0 to x1, its
// capitals standing on rows from `top`. The inner letters then move by under half a pixel so that
// each starts on a pixel edge: their left stems come out crisp, while the first and last letters
// keep the span exact.
void spacedWord(Canvas& c, const Lettering& type, const std::string& text, double x0, double x1, double top,
                Rgb colour) {
    const double tracking = type.trackingFor(text, x1 - x0);
    std::vector<Outline> gs = type.glyphs(text, tracking);
    const double dx = x0 - merged(gs).bounds().x0, dy = top + type.capHeight();
    for (size_t i = 0; i < gs.size(); ++i) {
        Outline g = gs[i].moved(dx, dy);
        if (i > 0 && i + 1 < gs.size()) {
            const double left = g.bounds().x0;
            g = g.moved(std::round(left) - left, 0);
        }
        c.paint(colour, [&](cairo_t* cr) { g.addTo(cr); });
    }
}

// The outline turned about the middle of its ink box.
Outline turnedAboutCentre(const Outline& o, double degreesClockwise) {
    const Outline::Box b = o.bounds();
    return o.rotated(degreesClockwise, {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2});
}

// Moves an outline so that the middle of its ink box lies on (x, y).
Outline centredOn(const Outline& o, double x, double y) {
    const Outline::Box b = o.bounds();
    return o.moved(x - (b.x0 + b.x1) / 2, y - (b.y0 + b.y1) / 2);
}

// White bold "V" with a flat point; `down` points it down (heading mark), else up (course arrow).
void chevron(Canvas& c, double left, double top, Rgb colour, bool down) {
    const double w = 23, h = 22, point = 6, leg = 7;
    const double cx = left + w / 2;
    const double slope = (w / 2 - point / 2) / h;     // outer edge, x per row
    const double notch = (w / 2 - leg) / slope;       // depth of the inner notch
    std::vector<Pt> v = {{left, 0}, {left + leg, 0}, {cx, notch}, {left + w - leg, 0},
                         {left + w, 0}, {cx + point / 2, h}, {cx - point / 2, h}};
    for (Pt& p : v) p.y = down ? top + p.y : top + h - p.y;
    c.paint(colour, [&](cairo_t* cr) { polygonPath(cr, v); });
}

void dot(Canvas& c, int px, int py, Rgb colour) {
    c.paint(colour, [&](cairo_t* cr) { circlePath(cr, px + 0.5, py + 0.5, 3.5); });
}

// ---------------------------------------------------------------- fixed pictures

Picture background(const Font& f) {
    Canvas c(292, 342, kBlack);
    // The drum labels, one size and the font's own proportions, each spaced out to span its group
    // of windows. Their feet spill a third of a pixel onto row 56: a soft lower edge under a crisp top.
    const Lettering drumLabel(f, 12.3);
    spacedWord(c, drumLabel, "MILES", 28, 76, 44, kFaceWhite);
    spacedWord(c, drumLabel, "BEARING", 209, 281, 44, kFaceWhite);
    chevron(c, 135, 45, kFaceWhite, true);
    for (int row : {152, 174, 218, 240}) dot(c, 146, row, kFaceWhite);
    c.paint(kFaceWhite, [](cairo_t* cr) { ringPath(cr, 146.5, 196.5, 6.5, 9.5); });

    // Course knob: disc centred on the corner point (32, 310).
    c.paint(kKnobFace, [](cairo_t* cr) { circlePath(cr, 32, 310, 32); });
    c.paint(kKnobRing, [](cairo_t* cr) { ringPath(cr, 32, 310, 21, 30); });
    // "BRG" along a line sloping down 10 degrees, each letter turned and centred in its box: one size
    // and one width factor for the three, the factor at which their turned ink is as wide in sum
    // as their boxes (measured on the turned outlines: a round letter turned is narrower than its
    // upright box turned).
    struct Glyph {
        const char* s;
        int x0, y0, x1, y1;
    };
    const Glyph brg[] = {{"B", 8, 301, 19, 314}, {"R", 21, 303, 33, 317}, {"G", 35, 306, 47, 319}};
    const double turn = 10.0, capHeight = 13.0;
    double boxes = 0;
    for (const Glyph& g : brg) boxes += g.x1 + 1 - g.x0;
    const auto turnedWidths = [&](double factor) {
        double sum = 0;
        for (const Glyph& g : brg) {
            const Outline::Box b = turnedAboutCentre(Lettering(f, capHeight, factor).set(g.s), turn).bounds();
            sum += b.x1 - b.x0;
        }
        return sum;
    };
    // The turned width grows with the factor: halve the interval that holds the one that fits.
    double low = 0.5, high = 2.0;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (turnedWidths(mid) < boxes ? low : high) = mid;
    }
    const Lettering knobLabel(f, capHeight, (low + high) / 2);
    for (const Glyph& g : brg) {
        const Outline o = centredOn(turnedAboutCentre(knobLabel.set(g.s), turn), (g.x0 + g.x1 + 1) / 2.0,
                                    (g.y0 + g.y1 + 1) / 2.0);
        c.paint(kFaceWhite, [&](cairo_t* cr) { o.addTo(cr); });
    }
    return finish(BITMAP_BACKGROUND, c, {{kFaceWhite, kKnobFace, kKnobRing}});
}

Picture centreMarks() {
    Canvas c(114, 114, kBlack);
    for (int row : {13, 35, 79, 101}) dot(c, 57, row, kWhite);
    c.paint(kWhite, [](cairo_t* cr) { ringPath(cr, 57.5, 57.5, 8, 14); });
    return finish(BITMAP_CENTRE_MARKS, c, {{kWhite}});
}

// ---------------------------------------------------------------- compass card and course

// Fixed-seed xorshift so that every run paints the same face.
struct XorShift32 {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

const Rgb kCardTones[] = {{0, 16, 24}, {0, 8, 16}, {8, 16, 24}, {0, 16, 16},
                          {0, 8, 24},  {8, 16, 16}, {8, 8, 24}, {8, 8, 16}};
const int kCardShares[] = {280, 280, 170, 140, 110, 7, 7, 6};  // per mille

Picture compassCard(const Font& f) {
    const int n = 256;
    const double cx = 128, cy = 128;
    Canvas c(n, n, kBlack);
    std::vector<uint8_t> disc(n * n, 0);
    XorShift32 rng{0x9E3779B9u};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const uint32_t r = rng.next() % 1000;
            if (dx * dx + dy * dy > 128.0 * 128.0) continue;
            disc[y * n + x] = 1;
            uint32_t acc = 0;
            int k = 0;
            while (r >= acc + kCardShares[k]) acc += kCardShares[k++];
            c.set(x, y, kCardTones[k]);
        }

    // Graduation: every 10 degrees long and 4 px wide, odd fives short and 3 px wide.
    for (int i = 0; i < 72; ++i) {
        const bool major = i % 2 == 0;
        const double w = major ? 4.0 : 3.0, inner = major ? 111.0 : 115.0;
        Outline tick;
        tick.contours.push_back({{cx - w / 2, cy - 130}, {cx + w / 2, cy - 130}, {cx + w / 2, cy - inner},
                                 {cx - w / 2, cy - inner}});
        const Outline t = tick.rotated(i * 5.0, {cx, cy});
        c.paint(kWhite, [&](cairo_t* cr) { t.addTo(cr); }, &disc);
    }

    // Labels between radius 86 and 108, read upright at the top of the card: capitals 22 px tall and
    // one width factor for all twelve, the one that gives "W" its 26 px. The others take the widths
    // that factor gives them, one character 12 to 17 px; the pairs share one letter spacing, the
    // font's own unless that would take the widest pair past 33 px.
    const Lettering cardLabel(f, 22.0, 26.0 / Lettering(f, 22.0).inkWidth("W"));
    const std::string labels[] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
    double pairTracking = 0;
    for (const std::string& s : labels)
        if (s.size() == 2) pairTracking = std::min(pairTracking, cardLabel.trackingFor(s, 33.0));
    for (int i = 0; i < 12; ++i) {
        const Outline upright = cardLabel.set(labels[i], labels[i].size() == 2 ? pairTracking : 0);
        const Outline::Box b = upright.bounds();
        const Outline o = upright.moved(cx - (b.x0 + b.x1) / 2, cy - 86).rotated(i * 30.0, {cx, cy});
        c.paint(kWhite, [&](cairo_t* cr) { o.addTo(cr); }, &disc);
    }
    std::vector<Rgb> keys(std::begin(kCardTones), std::end(kCardTones));
    keys.push_back(kWhite);
    return finish(BITMAP_COMPASS_CARD, c, {keys, 155}, 2833);
}

// Mask of pixels whose centre lies within (inner, outer] of the corner point (size/2, size/2).
Picture mask(int id, int size, double inner, double outer) {
    Canvas c(size, size, kBlack);
    const double m = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - m, dy = y + 0.5 - m, d2 = dx * dx + dy * dy;
            if (d2 <= outer * outer && (inner < 0 || d2 > inner * inner)) c.set(x, y, kWindow);
        }
    return finish(id, c, {{kWindow}, 0, true});
}

// A lit vertical bar seven columns wide: dark edges, light sides, white core.
void verticalBar(Canvas& c, int left, int top, int bottom) {
    const int body[7] = {46, 242, 255, 255, 255, 242, 46};
    const int lit[7] = {44, 229, 242, 242, 242, 229, 44};     // top row, a shade darker
    const int foot[7] = {38, 197, 209, 209, 209, 197, 38};    // bottom row, turned from the light
    for (int x = 0; x < 7; ++x) {
        c.set(left + x, top, grey(lit[x]));
        for (int y = top + 1; y < bottom; ++y) c.set(left + x, y, grey(body[x]));
        c.set(left + x, bottom, grey(foot[x]));
    }
}

Picture courseArrow() {
    Canvas c(256, 256, kBlack);
    chevron(c, 117, 45, kWhite, false);
    verticalBar(c, 125, 185, 206);
    for (int x = 125; x <= 131; ++x) c.set(x, 207, kShadow);
    for (auto [x, y] : {std::pair{84, 173}, {172, 173}, {106, 187}, {150, 187}}) dot(c, x, y, kWhite);
    return finish(BITMAP_COURSE_ARROW, c, {{kWhite, kLight, kLow, kEdge, kShadow, grey(44), grey(229), grey(38), grey(197)}});
}

Picture deviationBar() {
    Canvas c(256, 256, kField);
    verticalBar(c, 125, 70, 183);
    for (int x = 125; x <= 131; ++x) c.set(x, 69, kEdge);
    return finish(BITMAP_DEVIATION_BAR, c, {{kField, kWhite, kLight, kLow, kEdge, grey(44), grey(229), grey(38), grey(197)}, -1});
}

// ---------------------------------------------------------------- digit strips

// Both strips share their keys, so that their digit columns quantise alike.
std::vector<Rgb> stripKeys() { return {kField, kWhite, kLight, kLow, grey(47), grey(14)}; }

// The drum digits: 24 px tall and one width factor for all ten, the one that sets the 0 in its 15
// columns (x 4-18). Each stands centred on the columns the strip gives it: x 4-18, the one x 5-15,
// the four x 4-20.
void digits(Canvas& c, const Font& f) {
    const double zero = Lettering(f, 24.0).inkWidth("0");
    const Lettering digit(f, 24.0, 15.0 / zero);
    for (int d = 0; d <= 10; ++d) {
        const int value = d % 10;
        const double middle = value == 1 ? 10.5 : value == 4 ? 12.5 : 11.5;
        const Outline upright = digit.set(std::to_string(value));
        const Outline::Box b = upright.bounds();
        const Outline o = upright.moved(middle - (b.x0 + b.x1) / 2, 30 * d + 27);
        c.paint(kWhite, [&](cairo_t* cr) { o.addTo(cr); });
    }
}

Picture digitStrip(const Font& f) {
    Canvas c(23, 330, kField);
    digits(c, f);
    return finish(BITMAP_DIGIT_STRIP, c, {stripKeys(), -1});
}

Picture digitStripWithScale(const Font& f) {
    Canvas c(33, 330, kField);
    digits(c, f);
    for (int k = 0; k < 55; ++k) {
        const bool longMark = k % 5 == 2;
        const int x0 = longMark ? 24 : 28, x1 = longMark ? 32 : 31, y = 6 * k + 2;
        for (int x = x0; x <= x1; ++x) {
            c.set(x, y - 1, grey(47));
            c.set(x, y, kLight);
            c.set(x, y + 1, kWhite);
            c.set(x, y + 2, kLow);
            c.set(x, y + 3, grey(14));
        }
    }
    return finish(BITMAP_MILES_UNITS_STRIP, c, {stripKeys(), -1}, 0);
}

Picture stripWindow(int id, int width) {
    Canvas c(width, 30, kWindow);
    return finish(id, c, {{kWindow}, -1}, id == BITMAP_MILES_UNITS_WINDOW ? 0 : 2834);
}

// ---------------------------------------------------------------- pointer and flags

Picture glideslopePointer() {
    Canvas c(82, 7, kField);
    const int rows[7] = {46, 242, 255, 255, 255, 209, 13};
    const int first[7] = {44, 229, 242, 242, 242, 197, 13};
    for (int y = 0; y < 7; ++y) {
        c.set(0, y, grey(first[y]));
        for (int x = 1; x < 82; ++x) c.set(x, y, grey(rows[y]));
    }
    return finish(BITMAP_GLIDESLOPE_POINTER, c, {{kWhite, kLight, kLow, kEdge, kShadow, grey(44), grey(229), grey(197)}, -1});
}

Picture milesFlag() {
    Canvas c(95, 11, kBlack);
    // One block over each miles window; the stripes run on as if one flag lay behind all three.
    for (auto [left, w] : {std::pair{0, 23}, {26, 23}, {52, 33}}) {
        const int right = left + w - 1;
        c.fillRect(left, 0, right, 10, kWhite);
        const double a = left + 4, b = right - 3;  // white field between the bars, pixel edges
        c.paint(kRed, [&](cairo_t* cr) {
            cairo_rectangle(cr, a, 0, b - a, 11);
            cairo_clip(cr);
            const double lean = 0.65;  // px to the left per row downward
            for (double x = -16; x < 110; x += 8)
                polygonPath(cr, {{x, 0}, {x + 3.5, 0}, {x + 3.5 - 11 * lean, 11}, {x - 11 * lean, 11}});
        });
        for (int y = 0; y <= 10; ++y) {
            c.set(left, y, kPaleRed);
            c.set(right, y, kPaleRed);
            for (int k = 1; k <= 3; ++k) {
                c.set(left + k, y, kRed);
                c.set(right - k, y, kRed);
            }
        }
    }
    return finish(BITMAP_MILES_FLAG, c, {{kRed, kWhite, kPaleRed}});
}

// Frame, gap and red flag of the glideslope flag; the NAV flag is its mirror image.
void flagBody(Canvas& c) {
    // Slanted edge of the flag: x = kEdgeAt - (y - 24.5) * kRun, the outer edge of the red.
    const double run = 17.0 / 12.0, edgeAt = 70.0;
    auto edge = [&](double y, double inset) { return edgeAt - inset - (y - 24.5) * run; };
    const double perp = std::sqrt(1 + run * run);  // horizontal px per perpendicular px
    auto yAt = [&](double x, double inset) { return 24.5 + (edgeAt - inset - x) / run; };

    c.paint(kDarkRed, [&](cairo_t* cr) {
        polygonPath(cr, {{4, 3}, {80, 3}, {80, yAt(80, 0)}, {edge(70, 0), 70}, {4, 70}});
    });
    c.paint(kRed, [&](cairo_t* cr) {
        const double in = perp;
        polygonPath(cr, {{5, 4}, {79, 4}, {79, yAt(79, in)}, {edge(69, in), 69}, {5, 69}});
    });
    // Inner dark line of the bezel continues along the slant, 1 px clear of the flag.
    c.paint(kShadow, [&](cairo_t* cr) {
        const double lo = 1.0 * perp, hi = 2.0 * perp;  // offsets of the line's two sides
        polygonPath(cr, {{edge(0, -hi), 0}, {edge(0, -lo), 0}, {edge(73, -lo), 73}, {edge(73, -hi), 73}});
    });
    // Keep the slanted line inside the bezel.
    for (int y = 0; y < 73; ++y) c.clear(82, y), c.clear(81, y);
    for (int x = 0; x < 83; ++x) c.clear(x, 0), c.clear(x, 1), c.clear(x, 72);
    // Bezel: light outer line, near-black inner line, black gap to the flag.
    for (int x = 0; x <= 82; ++x) c.set(x, 0, kLow);
    for (int y = 0; y <= 72; ++y) c.set(0, y, kLow);
    for (int y = 0; y <= 19; ++y) c.set(82, y, kLow);
    for (int x = 1; x <= 81; ++x) c.set(x, 1, kShadow);
    for (int y = 1; y <= 71; ++y) c.set(1, y, kShadow);
    for (int y = 1; y <= 19; ++y) c.set(81, y, kShadow);
    for (int x = 0; x <= 5; ++x) c.set(x, 72, kLow);
    for (int x = 2; x <= 80; ++x) c.clear(x, 2);
    for (int y = 2; y <= 71; ++y) c.clear(2, y), c.clear(3, y);
    for (int y = 2; y <= 19; ++y) c.clear(80, y);
}

// The flags' lettering: capitals 14 px tall, widened by the one factor at which "NAV", the longer
// word, fills its span at the font's own letter spacing; "GS" is then spaced out to fill its own.
Lettering flagLettering(const Font& f) { return Lettering(f, 14.0, 42.0 / Lettering(f, 14.0).inkWidth("NAV")); }

Picture glideslopeFlag(const Font& f) {
    Canvas c(83, 73, kBlack);
    flagBody(c);
    spacedWord(c, flagLettering(f), "GS", 20, 48, 14, kYellow);
    return finish(BITMAP_GLIDESLOPE_FLAG, c, {{kRed, kDarkRed, kYellow, kLow, kShadow}});
}

Picture navFlag(const Font& f) {
    Canvas c(83, 73, kBlack);
    flagBody(c);
    c.mirrorX();
    spacedWord(c, flagLettering(f), "NAV", 30, 72, 13, kYellow);
    return finish(BITMAP_NAV_FLAG, c, {{kRed, kDarkRed, kYellow, kLow, kShadow}});
}

// Stowed flag: only a red wedge of it shows along the outer edge. `first`/`last` give the
// wedge's inner edge column on its first and last row.
Picture stowedFlag(int id, int top, int bottom, double first, double last, bool left) {
    Canvas c(83, 73, kBlack);
    const int rows = bottom - top;
    auto edgeX = [&](double y, double inset) {
        const double x = first + (y - (top + 0.5)) * (last - first) / rows;
        return left ? x + 1 - inset : x + inset;
    };
    const double y0 = top, y1 = bottom + 1;
    const double run = std::abs(last - first) / rows, perp = std::sqrt(1 + run * run);
    auto wedge = [&](double inset) {
        return [=, &edgeX](cairo_t* cr) {
            if (left)
                polygonPath(cr, {{-1, y0}, {edgeX(y0, inset), y0}, {edgeX(y1, inset), y1}, {-1, y1}});
            else
                polygonPath(cr, {{edgeX(y0, inset), y0}, {84, y0}, {84, y1}, {edgeX(y1, inset), y1}});
        };
    };
    c.paint(kDarkRed, wedge(0));
    c.paint(kRed, wedge(perp));
    return finish(id, c, {{kRed, kDarkRed}});
}

}  // namespace

std::vector<Picture> paintAll(const Font& font) {
    std::vector<Picture> all;
    all.push_back(background(font));
    all.push_back(compassCard(font));
    all.push_back(mask(BITMAP_COMPASS_CARD_MASK, 258, -1, 127));
    all.push_back(glideslopePointer());
    all.push_back(courseArrow());
    all.push_back(mask(BITMAP_COURSE_ARROW_MASK, 172, 57, 85));
    all.push_back(deviationBar());
    all.push_back(mask(BITMAP_DEVIATION_BAR_MASK, 172, -1, 57));
    all.push_back(centreMarks());
    all.push_back(digitStrip(font));
    all.push_back(stripWindow(BITMAP_DIGIT_WINDOW, 23));
    all.push_back(digitStripWithScale(font));
    all.push_back(stripWindow(BITMAP_MILES_UNITS_WINDOW, 33));
    all.push_back(milesFlag());
    {
        Canvas empty(95, 11, kBlack);
        all.push_back(finish(BITMAP_MILES_FLAG_STOWED, empty, {{}}));
    }
    all.push_back(glideslopeFlag(font));
    all.push_back(stowedFlag(BITMAP_GLIDESLOPE_FLAG_STOWED, 1, 72, 2, 15, true));
    all.push_back(navFlag(font));
    all.push_back(stowedFlag(BITMAP_NAV_FLAG_STOWED, 0, 72, 81, 67, false));
    return all;
}
