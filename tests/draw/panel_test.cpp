// The compositor at panel sizes other than the design size, and frames drawn one
// after another: the shipped module through our host, and made-up elements for
// what the module has no element for.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include "host/draw/compositor.h"
#include "installed_gauge.h"
#include "measure.h"
#include "synthetic_gauge.h"

namespace {

using host::Canvas;
using host::PanelSize;
using host::Rgba;
using namespace installed;

int channelDifference(const Rgba& a, const Rgba& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// ---------------------------------------------------------------- made-up elements

// The picture at (u, v) (pixels, the centre of pixel i at i + 0.5), bilinear, its edge pixels extended.
Rgba bilinear(const Canvas& picture, double u, double v)
{
    const double x = u - 0.5, y = v - 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int i, int j) {
        return picture.at(std::clamp(i, 0, picture.width - 1), std::clamp(j, 0, picture.height - 1));
    };
    auto mix = [&](auto channel) {
        const double top = channel(at(x0, y0)) * (1 - fx) + channel(at(x0 + 1, y0)) * fx;
        const double bottom = channel(at(x0, y0 + 1)) * (1 - fx) + channel(at(x0 + 1, y0 + 1)) * fx;
        return static_cast<std::uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
    };
    return {mix([](Rgba p) { return p.r; }), mix([](Rgba p) { return p.g; }), mix([](Rgba p) { return p.b; }), 255};
}

TEST(MadeUpElements, ASpritePastThePictureEdgeShowsItsImageWhereverItsWindowIsInThePicture)
{
    // A 16 x 16 image of distinct colours behind a 20 x 20 window that hangs over the
    // picture's left and bottom edges, turned, shifted and scaled.
    constexpr Rgba Ground{100, 100, 100, 255};
    Canvas image(16, 16, Rgba{});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.at(x, y) = {static_cast<std::uint8_t>(16 * x), static_cast<std::uint8_t>(255 - 16 * y), 77, 255};
    const std::vector<std::vector<bool>> window(20, std::vector<bool>(20, true));
    const int maskX = -6, maskY = 18, pivotX = 2, pivotY = 26;
    const double angle = 30, shiftX = 1.5, shiftY = -2, scaleX = 1.0, scaleY = 1.25;
    synthetic::Gauge made;
    made.background(100, 40, 30, Ground);
    made.sprite(200, maskX, maskY, pivotX, pivotY, image, window, static_cast<float>(scaleX), static_cast<float>(scaleY));
    const host::ChainValues values = made.values({{{2, "x"}, shiftX}, {{2, "y"}, shiftY}, {{2, "angle"}, angle}});
    host::Compositor compositor(made.chain(), made.bitmaps());

    for (const PanelSize size : {PanelSize{40, 30}, PanelSize{80, 60}, PanelSize{120, 60}}) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        const Canvas c = compositor.compose(values, size);
        const double sx = size.width / 40.0, sy = size.height / 30.0;
        const double radians = angle * std::numbers::pi / 180, cs = std::cos(radians), sn = std::sin(radians);
        int imagePixels = 0;
        for (int Y = 0; Y < size.height; ++Y) {
            for (int X = 0; X < size.width; ++X) {
                const double px = (X + 0.5) / sx, py = (Y + 0.5) / sy;
                // Inside the window by a pixel's margin, or outside it by as much: away from its blended edge.
                const bool inWindow = px >= maskX + 1 && px < maskX + 19 && py >= maskY + 1 && py < maskY + 19;
                const bool outside = px < maskX - 1 || px >= maskX + 21 || py < maskY - 1 || py >= maskY + 21;
                if (!inWindow && !outside)
                    continue;
                // Design point p shows image point (R(-angle)(p - pivot) - shift) / scale from the image's centre.
                const double dx = px - pivotX, dy = py - pivotY;
                const double u = (cs * dx - sn * dy - shiftX) / scaleX + 8, v = (sn * dx + cs * dy - shiftY) / scaleY + 8;
                const bool inImage = u >= 0.02 && u < 15.98 && v >= 0.02 && v < 15.98;
                const bool nearImageEdge = !inImage && u > -0.02 && u < 16.02 && v > -0.02 && v < 16.02;
                if (nearImageEdge)
                    continue;
                const Rgba expected = inWindow && inImage ? bilinear(image, u, v) : Ground;
                imagePixels += inWindow && inImage;
                ASSERT_LE(channelDifference(c.at(X, Y), expected), 3) << "panel pixel (" << X << ", " << Y << ")";
            }
        }
        EXPECT_GT(imagePixels, 40 * sx * sy) << "the test must see the image drawn";
    }
}

TEST(MadeUpElements, WindowRowsBeyondTheStripShowWhatLiesBelowAtAnySize)
{
    // Strip rows of distinct colours; a 4-row window; the value's range spans rows 0 to 8 of the offset.
    constexpr Rgba Ground{9, 9, 9, 255};
    Canvas strip(6, 12, Rgba{});
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 6; ++x)
            strip.at(x, y) = {static_cast<std::uint8_t>(20 * y + 10), static_cast<std::uint8_t>(250 - 20 * y), 100, 255};
    synthetic::Gauge made;
    made.background(100, 30, 20, Ground);
    made.strip(300, 10, 5, strip, 4, 0, 10);
    host::Compositor compositor(made.chain(), made.bitmaps());
    const auto shown = [&](double value, PanelSize size) { return compositor.compose(made.values({{{2, "y"}, value}}), size); };

    // 12.5 puts the offset at 10: the window's first two rows show strip rows 10 and 11, then nothing.
    const Canvas design = shown(12.5, {30, 20});
    for (int r = 0; r < 4; ++r)
        for (int x = 10; x < 16; ++x)
            EXPECT_EQ(design.at(x, 5 + r), r < 2 ? strip.at(x - 10, 10 + r) : Ground) << "window row " << r;
    // Twice the size: panel rows 10 to 13 fall on strip rows up to 11, rows 14 to 17 beyond it.
    const Canvas twice = shown(12.5, {60, 40});
    for (int Y = 8; Y < 20; ++Y) {
        for (int X = 16; X < 36; ++X) {
            const bool inWindow = Y >= 10 && Y < 18 && X >= 20 && X < 32;
            const bool stripShows = inWindow && Y < 14;
            EXPECT_EQ(twice.at(X, Y) == Ground, !stripShows) << "panel pixel (" << X << ", " << Y << ")";
        }
    }
    // Wholly before or beyond the strip: nothing of it, at either size.
    for (const double value : {-5.0, 15.0, 1e9})
        for (const PanelSize size : {PanelSize{30, 20}, PanelSize{60, 40}}) {
            const Canvas c = shown(value, size);
            for (const Rgba& p : c.pixels)
                ASSERT_EQ(p, Ground) << "value " << value << " at " << size.width << " x " << size.height;
        }
}

TEST(MadeUpElements, ASliderLeavesNothingBehindWhereItWasAtTheLastFrame)
{
    synthetic::Gauge made;
    made.background(100, 40, 30, Rgba{30, 60, 90, 255});
    made.slider(400, 12, 10, Canvas(6, 3, Rgba{250, 250, 0, 255}));
    host::Compositor running(made.chain(), made.bitmaps());
    for (const PanelSize size : {PanelSize{40, 30}, PanelSize{80, 60}})
        for (const double y : {0.0, 6.0, -4.0, std::nan(""), 2.0, 30.0, 0.0}) {
            SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << ", y " << y);
            const host::ChainValues values = made.values({{{2, "x"}, 3.0}, {{2, "y"}, y}});
            const Canvas& next = running.frame(values, size);
            host::Compositor fresh(made.chain(), made.bitmaps());
            EXPECT_TRUE(next.pixels == fresh.compose(values, size).pixels);
        }
}

// ---------------------------------------------------------------- the shipped module

// A new compositor for each picture.
class Panels : public InstalledGauge {
protected:
    static Canvas render(const State& state, PanelSize size)
    {
        host::Compositor compositor(hosted->records.chain, *bitmaps);
        return compositor.compose(evaluated(state), size);
    }
};

TEST_F(Panels, TwiceTheSizeIsTheDesignPictureSampledTheSameWayAwayFromTheSprites)
{
    const std::map<std::uint32_t, double> state = {{Course, 123.4}, {Distance, 19.95}};
    const Canvas design = render(state, {292, 342});
    const Canvas twice = render(state, {584, 684});
    const Canvas reference = host::resized(design, 584, 684);  // bilinear where it grows
    // The drum windows (strips behind windows) and the knob (the fixed background),
    // clear of the card, a design pixel inside their edges.
    struct Area {
        int x, y, width, height;
    };
    for (const Area area : {Area{10, 10, 23, 30}, Area{36, 10, 23, 30}, Area{62, 10, 33, 30}, Area{207, 10, 23, 30},
                            Area{233, 10, 23, 30}, Area{259, 10, 23, 30}, Area{4, 300, 40, 38}}) {
        SCOPED_TRACE(::testing::Message() << "area at (" << area.x << ", " << area.y << ")");
        int worst = 0;
        for (int Y = 2 * area.y + 2; Y < 2 * (area.y + area.height) - 2; ++Y)
            for (int X = 2 * area.x + 2; X < 2 * (area.x + area.width) - 2; ++X)
                worst = std::max(worst, channelDifference(twice.at(X, Y), reference.at(X, Y)));
        EXPECT_LE(worst, 2);
    }
}

TEST_F(Panels, SpritesAndTheSliderStandWhereTheDesignPutsThem)
{
    // The pointer turned (its head alone reaches this far out in its ring); then upright,
    // so that nothing else is bright where the bar and the glideslope pointer are measured.
    const std::map<std::uint32_t, double> turned = {{Heading, 0}, {Course, 30}, {Deviation, 0}};
    const std::map<std::uint32_t, double> upright = {{Heading, 0}, {Course, 0}, {Deviation, 62.9}, {Glideslope, 60}};
    const Canvas designTurned = render(turned, {292, 342}), designUpright = render(upright, {292, 342});
    auto pointerRow = [](const Canvas& picture, int scale) {
        double sum = 0, count = 0;
        for (int y = 140 * scale; y < 260 * scale; ++y)
            for (int x = 110 * scale; x < 114 * scale; ++x)
                if (measure::luminance(picture.at(x, y)) > 200) {
                    sum += y + 0.5;
                    ++count;
                }
        return sum / count / scale;
    };
    for (const int times : {2, 4}) {
        SCOPED_TRACE(::testing::Message() << times << "x");
        const PanelSize size{292 * times, 342 * times};
        EXPECT_NEAR(measure::brightBearing(render(turned, size), 146.0 * times, 196.0 * times, 79.5 * times, 84.0 * times),
                    measure::brightBearing(designTurned, 146, 196, 79.5, 84.0), 0.5);
        const Canvas c = render(upright, size);
        // Centroids of pixel centres, in design pixels.
        EXPECT_NEAR((measure::brightColumn(c, 95 * times, 197 * times, 158 * times, 168 * times) + 0.5) / times,
                    measure::brightColumn(designUpright, 95, 197, 158, 168) + 0.5, 0.3);
        EXPECT_NEAR(pointerRow(c, times), pointerRow(designUpright, 1), 0.3);
    }
}

TEST_F(Panels, SmallerPanelsAreTheDesignPictureFilteredDown)
{
    const std::map<std::uint32_t, double> state = {{Heading, 17}, {Course, 200}};
    const Canvas design = render(state, {292, 342});
    auto meanDifference = [](const Canvas& a, const Canvas& b) {
        double total = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i)
            total += channelDifference(a.pixels[i], b.pixels[i]);
        return total / a.pixels.size();
    };
    for (const PanelSize size : {PanelSize{146, 171}, PanelSize{88, 103}, PanelSize{100, 300}}) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        const Canvas small = render(state, size);
        // The design picture with a tent filter as wide as a panel pixel, and sampled at
        // the panel pixels' centres alone, which breaks thin lines up.
        const Canvas filtered = host::resized(design, size.width, size.height);
        Canvas sampled(size.width, size.height, Rgba{});
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                sampled.at(x, y) = bilinear(design, (x + 0.5) * 292 / size.width, (y + 0.5) * 342 / size.height);
        const double ours = meanDifference(small, filtered), pointwise = meanDifference(sampled, filtered);
        EXPECT_LT(ours, pointwise) << "ours " << ours << ", sampled at points " << pointwise;
    }
    const Canvas dot = render(state, {1, 1});
    EXPECT_EQ(dot.width * dot.height, 1);
}

TEST_F(Panels, AFrameAfterOtherFramesIsTheFrameAFreshCompositorDraws)
{
    // States that change what covers what: the card not drawn, the bar pushed off its
    // window, flags in and out of view, the slider moving, the card's rim with the
    // corners of its image turned in and out.
    const std::vector<std::map<std::uint32_t, double>> states = {
        {{Heading, 45}, {Glideslope, -120}},
        {{Heading, 0}, {Glideslope, 119}, {Nav, 0}},
        {{Heading, NAN}, {Distance, 250}},
        {{Heading, 10}, {Deviation, 400}, {GsSignal, 0}},
        {{Heading, 30}, {Deviation, 30}, {Glideslope, 0}},
        {{Heading, 45}},
        {{Heading, 0}},
    };
    // One compositor draws each state at two sizes in turn, as a page and a second
    // screen ask for them: each size's frame follows that size's frame before.
    host::Compositor running(hosted->records.chain, *bitmaps, Magenta);
    for (std::size_t i = 0; i < states.size(); ++i) {
        for (const PanelSize size : {PanelSize{292, 342}, PanelSize{584, 684}}) {
            SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << ", state " << i);
            const host::ChainValues values = evaluated(states[i]);
            const Canvas& next = running.frame(values, size);
            host::Compositor fresh(hosted->records.chain, *bitmaps, Magenta);
            const Canvas expected = fresh.compose(values, size);
            std::size_t differing = 0;
            for (std::size_t p = 0; p < expected.pixels.size(); ++p)
                differing += next.pixels[p] != expected.pixels[p];
            EXPECT_EQ(differing, 0u);
        }
    }
}

}  // namespace
