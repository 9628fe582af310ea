// What the moving elements' values do on the picture, through one evaluation of
// the chain as the host does it: the turn of card, pointer and bar, the bar's
// shift, the strip rows in each drum's window, the pointer's row and the flags.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "host/play/evaluate.h"
#include "host/draw/placement.h"
#include "host/draw/strip_window.h"
#include "host/play/hosted_gauge.h"
#include "support/gau_path.h"

namespace {

// Positions in the chain, counted from 1 as in the helpers below, which subtract 1 to index.
constexpr int CompassCard = 2, CourseArrow = 3, DeviationBar = 4, GlideslopePointer = 6;
constexpr int BearingUnits = 7, BearingTens = 8, BearingHundreds = 9, MilesUnits = 10, MilesTens = 11,
              MilesHundreds = 12, MilesFlag = 13, NavFlag = 14, GlideslopeFlag = 15;

// Each test sets variables through evaluate(), which fills `values`; the other helpers only read
// that result, so they need an evaluation first.
class Geometry : public ::testing::Test {
protected:
    // The install binds the heading variable that the arrow's and the bar's angle transform
    // refreshes, so it has to come before the first evaluation.
    void SetUp() override { hosted.install(0); }

    // Evaluates the chain with the given variables over the defaults.
    void evaluate(const std::map<std::uint32_t, double>& variables)
    {
        // The store keeps what earlier calls in the same test set. A second evaluate() changes the
        // variables it names and leaves the others at their last value.
        for (const auto& [varId, value] : variables)
            hosted.services.variables.set(varId, value);
        host::evaluateChain(hosted, values);
    }

    double input(int position, host::InputSlot slot) const
    {
        const host::ElementValues& element = values.at(position - 1);
        for (const host::InputValue& value : element.inputs) {
            if (value.input->slot == slot)
                return value.value;
        }
        // The function returns a double, so it cannot use a fatal assertion. It records the
        // failure and returns NaN, which also fails the comparison the caller makes, since NaN
        // equals nothing.
        ADD_FAILURE() << "element " << position << " has no " << host::inputName(slot) << " input";
        return NAN;
    }

    // Empty inputs are not evaluated: the host leaves them out.
    bool evaluated(int position, host::InputSlot slot) const
    {
        // Unlike input(), this treats a missing slot as an answer and not as a failure, so tests
        // can assert that an element does not move along an axis.
        for (const host::InputValue& value : values.at(position - 1).inputs) {
            if (value.input->slot == slot)
                return true;
        }
        return false;
    }

    double firstRow(int position) const
    {
        // The drum's evaluated Y value decides which part of the strip shows; the result is the
        // strip row at the top edge of the window.
        return host::stripWindow(bitmaps, hosted.records.chain.at(position - 1), input(position, host::InputSlot::Y)).firstRow();
    }

    unsigned flagShows(int position) const
    {
        // The image value selects a bitmap relative to the element's own id. For the flag with id
        // 1200, value 0 gives 1200 and value 1 gives 1203.
        return host::iconBitmap(hosted.records.chain.at(position - 1).head->bitmapId, input(position, host::InputSlot::Image));
    }

    // Members are built in this order, and the bitmaps are built from the module and its chain, so
    // `hosted` must stay first.
    host::HostedGauge hosted{testing_support::gauPath()};
    host::BitmapSet bitmaps{hosted.module, host::bitmapsDrawnBy(hosted.records.chain)};
    // Kept between evaluations, so that later ones write into the same entries.
    host::ChainValues values;
};

TEST_F(Geometry, CardPointerAndBarTurnWithHeadingAndCourse)
{
    // The card's angle is the heading itself. The pointer's is heading minus course, with 360
    // added when that is negative: 30 - 55 = -25 gives 335. A result of 360 is left as it is and
    // not folded to 0.
    const struct {
        double heading, course, card, pointer;
    } cases[] = {
        {0, 0, 0, 0},         // all upright
        {90, 0, 90, 90},      // E at the top; the pointer turned left, to the card's N
        {90, 90, 90, 0},      // on course: pointer upright
        {360, 0, 360, 360},   // a full turn apart: upright as well
        {30, 55, 30, 335},    // course 25 degrees right of the heading
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "heading " << c.heading << ", course " << c.course);
        // Deviation is set to zero as well, so that the bar's X input must come out as exactly 0.
        evaluate({{81, c.heading}, {45, c.course}, {40, 0}});
        EXPECT_EQ(input(CompassCard, host::InputSlot::Angle), c.card);
        EXPECT_EQ(input(CourseArrow, host::InputSlot::Angle), c.pointer);
        EXPECT_EQ(input(DeviationBar, host::InputSlot::Angle), c.pointer);
        // fmod keeps the sign of its first argument, so 720 is added to make both sides positive.
        // For heading 30 and course 55, 335 - 30 + 720 = 1025 and -55 + 720 = 665 both leave 305.
        EXPECT_EQ(input(DeviationBar, host::InputSlot::X), 0.0) << "the bar stays on the pointer's axis";
        // The pointer stands at (course - heading) clockwise from the top, the card's
        // mark for the course likewise: they agree modulo a turn.
        EXPECT_EQ(std::fmod(input(CourseArrow, host::InputSlot::Angle) - input(CompassCard, host::InputSlot::Angle) + 720.0, 360.0),
                  std::fmod(-c.course + 720.0, 360.0));
    }
}

TEST_F(Geometry, HeadingAloneTurnsAllThreeAlike)
{
    // The numbers keep the pointer on one side of the wrap: 20 - 100 gives 280 and 50 - 100 gives
    // 310, so a plain difference shows the 30 degrees.
    evaluate({{81, 20}, {45, 100}});
    const double card = input(CompassCard, host::InputSlot::Angle), pointer = input(CourseArrow, host::InputSlot::Angle);
    // Only the heading is named; the course of 100 carries over from the first evaluation.
    evaluate({{81, 50}});
    EXPECT_EQ(input(CompassCard, host::InputSlot::Angle) - card, 30.0);
    EXPECT_EQ(input(CourseArrow, host::InputSlot::Angle) - pointer, 30.0);
    evaluate({{45, 130}});  // the course alone leaves the card
    EXPECT_EQ(input(CompassCard, host::InputSlot::Angle) - card, 30.0);
    // Heading 50 and course 130 are again 80 apart, as 20 and 100 were, so the pointer is back at
    // its first angle of 280.
    EXPECT_EQ(input(CourseArrow, host::InputSlot::Angle), pointer);
}

TEST_F(Geometry, DeviationShiftsTheBarAcrossThePointer)
{
    // The shift is the deviation times -0.35, so 10 moves the bar by -3.5. The tolerance is there
    // because -0.35 has no exact binary form.
    const struct {
        double deviation, shift;
    } cases[] = {{0, 0}, {10, -3.5}, {-10, 3.5}, {62.9, -22.015}, {125.7, -43.995}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviation);
        evaluate({{40, c.deviation}});
        EXPECT_NEAR(input(DeviationBar, host::InputSlot::X), c.shift, 1e-12);
        EXPECT_FALSE(evaluated(CourseArrow, host::InputSlot::X)) << "the arrow does not shift";
    }
}

TEST_F(Geometry, DrumWindowsFrameTheirDigits)
{
    // Each digit takes 30 rows, so a units reading of 3.4 starts at row 102. The rows are listed
    // units first, while the notes beside them read from the hundreds. The miles tens drum moves
    // along with the units during their last step: at 19.95 the units stand at 9.95 (298.5) and
    // the tens at 1.95 (58.5).
    const struct {
        std::uint32_t varId;
        double value;
        int units, tens, hundreds;  // elements
        double rows[3];             // first strip row in each window
    } cases[] = {
        {45, 123.4, BearingUnits, BearingTens, BearingHundreds, {102, 60, 30}},   // 1 2 and 3 rolling to 4
        {45, 359.5, BearingUnits, BearingTens, BearingHundreds, {285, 150, 90}},  // 3 5 and 9 half way to 0
        {31, 19.95, MilesUnits, MilesTens, MilesHundreds, {298.5, 58.5, 0}},      // 0, 1 rolling to 2, 9 to 0
        {31, 199.9, MilesUnits, MilesTens, MilesHundreds, {297, 297, 57}},        // carrying through all three
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "variable " << c.varId << " = " << c.value);
        evaluate({{c.varId, c.value}});
        const int elements[3] = {c.units, c.tens, c.hundreds};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(::testing::Message() << "element " << elements[i]);
            EXPECT_NEAR(firstRow(elements[i]), c.rows[i], 1e-9);
            // A strip of 330 rows holds eleven digit heights, one more than the ten digits need.
            // That lets a window starting at 298.5 still end inside the strip, at 328.5, while 9
            // rolls to 0.
            const host::StripWindow window =
                host::stripWindow(bitmaps, hosted.records.chain.at(elements[i] - 1), input(elements[i], host::InputSlot::Y));
            EXPECT_EQ(window.stripHeight, 330);
            EXPECT_EQ(window.windowHeight, 30);
        }
    }
}

TEST_F(Geometry, BearingTensAndHundredsNeverStandBetweenDigits)
{
    // The step of 0.7 brings in many fractional courses, where a drum that crept along with the
    // units, as the miles drums do, would leave a remainder. The comparison is exact on purpose.
    for (double course = 0; course < 360; course += 0.7) {
        evaluate({{45, course}});
        for (int element : {BearingTens, BearingHundreds})
            EXPECT_EQ(std::fmod(firstRow(element), 30.0), 0.0) << "course " << course << ", element " << element;
    }
}

TEST_F(Geometry, GlideslopePointerMiddleRowOnTheDots)
{
    const struct {
        double glideslope, row;
    } cases[] = {{-120, 152}, {0, 196.2}, {119, 240}};
    // The Y input is an offset from the element's posY, and 3 more rows lead to the pointer's
    // middle. With posY at 149, -120 gives an offset of 0 and row 152, and 119 gives 88 and row
    // 240. The tolerance matches expected rows given to a tenth.
    const int posY = hosted.records.chain.at(GlideslopePointer - 1).head->posY;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glideslope);
        evaluate({{41, c.glideslope}});
        EXPECT_NEAR(posY + input(GlideslopePointer, host::InputSlot::Y) + 3, c.row, 0.05);
        EXPECT_FALSE(evaluated(GlideslopePointer, host::InputSlot::X)) << "the pointer does not move sideways";
    }
}

TEST_F(Geometry, EvaluatingAgainWritesTheSameEntriesAsAFreshEvaluation)
{
    // Laid out once: one entry per element and a slot per non-empty input.
    evaluate({{81, 10}, {45, 20}});
    ASSERT_EQ(values.size(), hosted.records.chain.size());
    // The card and the arrow have one input each, the bar two, the pointer one, the six drums six
    // and the three flags three, which makes 14.
    EXPECT_EQ(values.slots().size(), 14u);
    // Only the address is compared later. If an evaluation laid the entries out anew, this pointer
    // would no longer match.
    const host::ElementValues* entries = &values[0];
    // The states add up: heading 200 and distance 57.3 are still set when the second one is
    // evaluated.
    for (const auto& state : std::vector<std::map<std::uint32_t, double>>{{{81, 200}, {31, 57.3}}, {{45, 359.5}, {44, 0}}}) {
        evaluate(state);
        EXPECT_EQ(&values[0], entries) << "the entries stay where they are";
        // The fresh result reads the same variable store, so any difference comes from reusing the
        // old entries.
        const host::ChainValues fresh = host::evaluateChain(hosted);
        for (std::size_t e = 0; e < fresh.size(); ++e) {
            // The element and size checks are fatal so that the loops below never index past the
            // reused entries.
            ASSERT_EQ(values[e].element, fresh[e].element);
            ASSERT_EQ(values[e].inputs.size(), fresh[e].inputs.size());
            for (std::size_t i = 0; i < fresh[e].inputs.size(); ++i) {
                EXPECT_EQ(values[e].inputs[i].input, fresh[e].inputs[i].input);
                EXPECT_EQ(values[e].inputs[i].value, fresh[e].inputs[i].value) << "element " << e + 1 << " input " << i;
            }
        }
    }
}

TEST_F(Geometry, FlagsInViewOrStowed)
{
    // The distance counts as in range from 0 up to but not including 200; a negative value or NaN
    // is out of range. For the other two flags zero gives the element's own id, and for NavFlag -1
    // counts the same as 1.
    const struct {
        std::uint32_t varId;
        double value;
        int flag;
        unsigned shows;
    } cases[] = {
        {31, 0, MilesFlag, 1003},   {31, 199.9, MilesFlag, 1003},  {31, 200, MilesFlag, 1000},
        {31, -0.001, MilesFlag, 1000}, {31, NAN, MilesFlag, 1000},
        {43, 0, NavFlag, 1200},     {43, 1, NavFlag, 1203},        {43, -1, NavFlag, 1203},
        {44, 0, GlideslopeFlag, 1100}, {44, 1, GlideslopeFlag, 1103},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "variable " << c.varId << " = " << c.value);
        evaluate({{c.varId, c.value}});
        EXPECT_EQ(flagShows(c.flag), c.shows);
    }
}

}  // namespace
