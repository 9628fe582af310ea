// The composed instrument, measured: rendered in this process from the shipped
// module through our host, and judged by where its features stand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "host/draw/bitmaps.h"
#include "host/draw/compositor.h"
#include "host/play/clicks.h"
#include "host/play/evaluate.h"
#include "installed_gauge.h"
#include "measure.h"

namespace {

using host::Canvas;
using host::Rgba;
using namespace installed;

constexpr double FaceX = 146, FaceY = 196;  // the face centre, a corner point between pixels

// The installed gauge and one compositor for the suite, drawn from our default state plus the given values.
class Composed : public InstalledGauge {
protected:
    static void SetUpTestSuite()
    {
        InstalledGauge::SetUpTestSuite();
        compositor = std::make_unique<host::Compositor>(hosted->records.chain, *bitmaps);
    }
    static void TearDownTestSuite()
    {
        compositor.reset();
        InstalledGauge::TearDownTestSuite();
    }

    static Canvas render(const State& state, host::PanelSize size = {292, 342})
    {
        return compositor->compose(evaluated(state), size);
    }

    // A bitmap of the module as plain pixels, for reference.
    static Canvas bitmap(std::uint32_t id)
    {
        const host::Bitmap b = host::loadBitmap(hosted->module, id);
        Canvas picture(b.width, b.height, Rgba{});
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                picture.at(x, y) = {b.rgb(x, y)[0], b.rgb(x, y)[1], b.rgb(x, y)[2], 255};
        return picture;
    }

    static inline std::unique_ptr<host::Compositor> compositor;
};

// ---------------------------------------------------------------- the picture as a whole

TEST_F(Composed, DesignSizeAndTransparentBlackOnlyWhereTheFlagSaysSo)
{
    setState({{Heading, 0}, {Course, 0}, {Deviation, 0}});
    host::Compositor onMagenta(hosted->records.chain, *bitmaps, Magenta);
    ASSERT_EQ(onMagenta.designSize(), (host::PanelSize{292, 342}));
    const Canvas c = onMagenta.compose(host::evaluateChain(*hosted), onMagenta.designSize());
    ASSERT_EQ(c.width, 292);
    ASSERT_EQ(c.height, 342);
    // Background's black field lets the panel show through ...
    EXPECT_EQ(c.at(146, 3), Magenta);
    EXPECT_EQ(c.at(120, 60), Magenta);
    // ... and so does everything outside the card's window, whose own corners are black.
    EXPECT_EQ(c.at(20, 75), Magenta);
    EXPECT_EQ(c.at(272, 75), Magenta);
    // Sprites draw their black: the arrow's field in its ring, beside the deviation dots.
    EXPECT_EQ(c.at(146 + 70, 196), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(c.at(146 - 70, 196), (Rgba{0, 0, 0, 255}));
    // The knob is painted, not transparent.
    EXPECT_NE(c.at(32, 330), Magenta);
}

// ---------------------------------------------------------------- card, pointer and bar

// The label at the top of the card, upright, compared with the card's own N, E, S and W.
TEST_F(Composed, HeadingPutsItsCardinalLabelUnderTheMark)
{
    const Canvas card = bitmap(300);
    // Upright window of the label at the top: offsets from the card's centre.
    auto labelAt = [](const Canvas& picture, double cx, double cy, double scale, int quarterTurns) {
        std::vector<double> out;
        for (int dy = -111; dy <= -86; ++dy)
            for (int dx = -20; dx <= 20; ++dx) {
                double ox = dx + 0.5, oy = dy + 0.5;
                for (int q = 0; q < quarterTurns; ++q) {  // a quarter turn clockwise on the picture
                    const double t = ox;
                    ox = -oy;
                    oy = t;
                }
                const int x = static_cast<int>(std::floor(cx + ox * scale));
                const int y = static_cast<int>(std::floor(cy + oy * scale));
                out.push_back(measure::luminance(picture.at(x, y)));
            }
        return out;
    };
    std::vector<std::vector<double>> cardinal;  // N, E, S, W as the card carries them, turned upright
    for (int q = 0; q < 4; ++q)
        cardinal.push_back(labelAt(card, 128, 128, 1.0, q));

    for (int heading : {0, 90, 180, 270}) {
        SCOPED_TRACE(heading);
        // The pointer's tail at the top, clear of the label.
        const Canvas c = render({{Heading, heading}, {Course, std::fmod(heading + 180, 360)}, {Deviation, 0}});
        const std::vector<double> top = labelAt(c, 145, 197, 0.99, 0);
        std::vector<double> difference;
        for (const auto& label : cardinal) {
            double sum = 0;
            for (std::size_t i = 0; i < top.size(); ++i)
                sum += std::abs(top[i] - label[i]);
            difference.push_back(sum / top.size());
        }
        const int expected = heading / 90;
        for (int q = 0; q < 4; ++q) {
            if (q != expected) {
                EXPECT_LT(difference[expected] * 2, difference[q]) << "label " << "NESW"[q] << " fits as well";
            }
        }
    }
}

TEST_F(Composed, PointerStandsAtTheCourseOnTheCard)
{
    struct Case {
        double heading, course;
    };
    for (const Case& k : {Case{0, 0}, Case{90, 0}, Case{30, 75}, Case{200, 10}, Case{359, 5}, Case{360, 0},
                          Case{123, 300}}) {
        SCOPED_TRACE(::testing::Message() << "heading " << k.heading << " course " << k.course);
        const Canvas c = render({{Heading, k.heading}, {Course, k.course}, {Deviation, 0}});
        // Only the arrow head reaches this far out in the pointer's ring.
        const double head = measure::brightBearing(c, FaceX, FaceY, 79.5, 84.0);
        const double expected = std::fmod(k.course - k.heading + 720.0, 360.0);
        EXPECT_LT(measure::angleBetween(head, expected), 1.5) << "head at " << head;
        // The card's tick for the course (every course here is a multiple of 5) stands in that
        // direction: the only tick within 2.4 degrees of it is centred on it.
        const double tick = measure::brightBearing(c, 145, 197, 112, 124, head, 2.4);
        EXPECT_LT(measure::angleBetween(tick, head), 1.2) << "tick at " << tick;
    }
}

TEST_F(Composed, DeviationPutsTheBarOnTheDotsBesideThePointer)
{
    auto barColumn = [](const Canvas& c) { return measure::brightColumn(c, 95, 197, 158, 168); };
    const Canvas centred = render({{Heading, 0}, {Course, 0}, {Deviation, 0}, {Glideslope, -35}});
    // The pointer's axis: its tail below the centre; the inner dots either side of it.
    const double axis = measure::brightColumn(centred, 135, 157, 262, 270);
    const double leftDot = measure::brightColumn(centred, 110, 140, 251, 259);
    const double rightDot = measure::brightColumn(centred, 152, 182, 251, 259);
    EXPECT_NEAR(axis, 146, 0.6);
    EXPECT_NEAR(rightDot - axis, 22, 0.6);
    EXPECT_NEAR(axis - leftDot, 22, 0.6);

    EXPECT_NEAR(barColumn(centred), axis, 0.3) << "deviation 0 leaves the bar on the pointer's axis";
    EXPECT_NEAR(barColumn(render({{Heading, 0}, {Course, 0}, {Deviation, 62.9}, {Glideslope, -35}})), leftDot, 0.5);
    EXPECT_NEAR(barColumn(render({{Heading, 0}, {Course, 0}, {Deviation, -62.9}, {Glideslope, -35}})), rightDot, 0.5);
}

// ---------------------------------------------------------------- drums

struct DrumCase {
    std::uint32_t varId;
    double value;
    int hundreds, tens, units;  // the top strip row that each window shows
};

// Window x and strip of each drum, hundreds first.
struct Window {
    int x;
    std::uint32_t strip;
};
constexpr Window BearingWindows[] = {{207, 800}, {233, 800}, {259, 800}};
constexpr Window MilesWindows[] = {{10, 800}, {36, 800}, {62, 900}};

// The strip positions that look like top row `row`: the first and last cells both hold a 0.
std::vector<int> cellRows(int row)
{
    if (row == 0 || row == 300)
        return {0, 300};
    return {row};
}

TEST_F(Composed, EachDrumWindowShowsExactlyTheRowsItsValueSelects)
{
    const DrumCase cases[] = {
        {Course, 123.4, 30, 60, 102},    // 1, 2, and the units at 3.4: rows 102 to 131
        {Course, 359.5, 90, 150, 285},   // 3 and 5 squarely, the units half way from 9 to 0
        {Course, 0, 0, 0, 0},
        {Distance, 19.95, 0, 58, 299},   // the tens carry from 1 to 2 with the units' last tenth
        {Distance, 199.9, 57, 297, 297}, // every drum rolling over together
        {Distance, 12.4, 0, 30, 72},
    };
    const Canvas strip800 = bitmap(800), strip900 = bitmap(900);
    for (const DrumCase& k : cases) {
        SCOPED_TRACE(::testing::Message() << "variable " << k.varId << " = " << k.value);
        const Canvas c = render({{k.varId, k.value}});
        const Window* windows = k.varId == Course ? BearingWindows : MilesWindows;
        const int expected[] = {k.hundreds, k.tens, k.units};
        for (int d = 0; d < 3; ++d) {
            SCOPED_TRACE(::testing::Message() << "window at x " << windows[d].x);
            const Canvas& strip = windows[d].strip == 800 ? strip800 : strip900;
            EXPECT_EQ(measure::stripRowsShown(c, strip, windows[d].x, 10, 30), cellRows(expected[d]));
        }
    }
}

// ---------------------------------------------------------------- flags

TEST_F(Composed, MilesFlagCoversTheMiddleOfTheMilesWindowsOnlyWhenOutOfRange)
{
    const Canvas flag = bitmap(1000), strip800 = bitmap(800), strip900 = bitmap(900);
    struct Case {
        double distance;
        bool inView;
    };
    for (const Case& k : {Case{200, true}, Case{-0.001, true}, Case{std::numeric_limits<double>::quiet_NaN(), true},
                          Case{1e9, true}, Case{0, false}, Case{199.9, false}, Case{57.3, false}}) {
        SCOPED_TRACE(::testing::Message() << "distance " << k.distance);
        const Canvas c = render({{Distance, k.distance}});
        if (k.inView) {
            EXPECT_EQ(measure::drawnShare(c, flag, 10, 19), 1.0);
            // Rows 19 and 29 both carry the flag's bars; the rows just outside do not.
            for (int row : {19, 29})
                EXPECT_EQ(c.at(11, row), flag.at(1, row - 19)) << "row " << row;
            // Above and below the band the windows still show their strips.
            for (const Window& w : MilesWindows) {
                const Canvas& strip = w.strip == 800 ? strip800 : strip900;
                EXPECT_FALSE(measure::stripRowsShown(c, strip, w.x, 10, 9).empty()) << "window " << w.x;
                EXPECT_FALSE(measure::stripRowsShown(c, strip, w.x, 30, 10).empty()) << "window " << w.x;
            }
        } else {
            // Stowed: all thirty rows of every window show their strip, nothing over them.
            EXPECT_LT(measure::drawnShare(c, flag, 10, 19), 0.2);
            for (const Window& w : MilesWindows) {
                const Canvas& strip = w.strip == 800 ? strip800 : strip900;
                EXPECT_FALSE(measure::stripRowsShown(c, strip, w.x, 10, 30).empty()) << "window " << w.x;
            }
        }
    }
}

TEST_F(Composed, NavAndGlideslopeFlagsShowThePictureTheirVariablesChoose)
{
    const Canvas navInView = bitmap(1200), navStowed = bitmap(1203);
    const Canvas gsInView = bitmap(1100), gsStowed = bitmap(1103);
    struct Case {
        std::uint32_t varId;
        double value;
        const Canvas* shown;  // null: neither picture
    };
    const Case cases[] = {
        {Nav, 0, &navInView}, {Nav, 1, &navStowed}, {Nav, -1, &navStowed}, {Nav, 0.4, &navInView},
        {GsSignal, 0, &gsInView}, {GsSignal, 1, &gsStowed}, {GsSignal, 2, nullptr}, {GsSignal, 0.5, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "variable " << k.varId << " = " << k.value);
        const Canvas c = render({{k.varId, k.value}});
        const bool nav = k.varId == Nav;
        const int x = nav ? 204 : 5;
        const Canvas* pictures[] = {nav ? &navInView : &gsInView, nav ? &navStowed : &gsStowed};
        for (const Canvas* picture : pictures) {
            const double share = measure::drawnShare(c, *picture, x, 57);
            if (picture == k.shown)
                EXPECT_EQ(share, 1.0);
            else
                EXPECT_LT(share, 0.5);
        }
    }
}

// ---------------------------------------------------------------- glideslope pointer

TEST_F(Composed, GlideslopePointerMiddleRowOnTheDots)
{
    struct Case {
        double glideslope;
        int middleRow;
    };
    for (const Case& k : {Case{-120, 152}, Case{0, 196}, Case{119, 240}, Case{-60, 174}}) {
        SCOPED_TRACE(::testing::Message() << "glideslope " << k.glideslope);
        const Canvas c = render({{Heading, 0}, {Course, 0}, {Deviation, 0}, {Glideslope, k.glideslope}});
        for (int column : {112, 180}) {
            std::vector<int> white;
            for (int y = 140; y < 260; ++y)
                if (c.at(column, y) == (Rgba{255, 255, 255, 255}))
                    white.push_back(y);
            EXPECT_EQ(white, (std::vector<int>{k.middleRow - 1, k.middleRow, k.middleRow + 1})) << "column " << column;
        }
    }
}

// ---------------------------------------------------------------- the knob

TEST_F(Composed, ClicksGoThroughTheMouseListToTheCourse)
{
    struct Case {
        int x, y;
        double course;
        std::uint32_t event;  // 0: no box
        int cursor;
        double after;
    };
    const Case cases[] = {
        {31, 300, 55, 0x1007E, 2, 54}, {32, 300, 55, 0x1007F, 1, 56},
        {0, 278, 55, 0x1007E, 2, 54},  {63, 341, 55, 0x1007F, 1, 56},
        {0, 300, 0, 0x1007E, 2, 359},  {63, 300, 359, 0x1007F, 1, 0}, {40, 300, 359.5, 0x1007F, 1, 0.5},
        {64, 300, 55, 0, 0, 55},       {31, 277, 55, 0, 0, 55},       {146, 196, 55, 0, 0, 55},
        {-1, 300, 55, 0, 0, 55},       {10, 342, 55, 0, 0, 55},
    };
    host::Clicker clicker(*hosted);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "click (" << k.x << ", " << k.y << ") at course " << k.course);
        setState({{Course, k.course}});
        const host::ClickResult click = clicker.click(k.x, k.y);
        EXPECT_EQ(click.hit, k.event != 0);
        if (k.event != 0) {
            EXPECT_EQ(click.eventId(), k.event);
            EXPECT_EQ(click.cursorId(), k.cursor);
            EXPECT_EQ(click.helpId(), 42022u);
            EXPECT_TRUE(click.applied);
        }
        EXPECT_DOUBLE_EQ(hosted->services.variables.get(Course), k.after);
    }
}

TEST_F(Composed, ARenderAfterClicksShowsTheResultingCourse)
{
    setState({{Course, 0}});
    host::Clicker clicker(*hosted);
    clicker.click(10, 300);
    clicker.click(10, 300);  // 0 -> 359 -> 358
    const Canvas c = compositor->compose(host::evaluateChain(*hosted), compositor->designSize());
    const Canvas strip = bitmap(800);
    EXPECT_EQ(measure::stripRowsShown(c, strip, 207, 10, 30), cellRows(90));   // 3
    EXPECT_EQ(measure::stripRowsShown(c, strip, 233, 10, 30), cellRows(150));  // 5
    EXPECT_EQ(measure::stripRowsShown(c, strip, 259, 10, 30), cellRows(240));  // 8
}

// ---------------------------------------------------------------- panel sizes

TEST(Resize, KeepsFlatAreasAndEdgesWhereTheyBelong)
{
    // Left half red, right half blue, a design-size picture.
    Canvas source(292, 342, Rgba{200, 0, 0, 255});
    for (int y = 0; y < 342; ++y)
        for (int x = 146; x < 292; ++x)
            source.at(x, y) = {0, 0, 200, 255};
    for (const auto& [w, h] : {std::pair{146, 171}, std::pair{584, 684}, std::pair{100, 300}, std::pair{1, 1}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const Canvas out = host::resized(source, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        if (w == 1) {
            EXPECT_NEAR(out.at(0, 0).r, 100, 1);
            EXPECT_NEAR(out.at(0, 0).b, 100, 1);
            continue;
        }
        EXPECT_EQ(out.at(0, 0), (Rgba{200, 0, 0, 255}));
        EXPECT_EQ(out.at(w / 4, h / 2), (Rgba{200, 0, 0, 255}));
        EXPECT_EQ(out.at(w - 1, h - 1), (Rgba{0, 0, 200, 255}));
        EXPECT_EQ(out.at(3 * w / 4, h / 2), (Rgba{0, 0, 200, 255}));
        // The edge falls in the middle: the two columns there are mixes that mirror each other.
        const Rgba left = out.at(w / 2 - 1, h / 2), right = out.at(w / 2, h / 2);
        EXPECT_GT(left.r, left.b);
        EXPECT_GT(right.b, right.r);
        EXPECT_NEAR(left.r, right.b, 1);
    }
}

}  // namespace
