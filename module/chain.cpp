// The fifteen display elements of the instrument, in chain (drawing) order:
// Background, the three turning parts, the centre marks, the glideslope pointer,
// six drums, and the three flags last so that they cover everything.
#include "module/chain.h"
#include "contract/bitmap_ids.h"
#include "contract/host_variables.h"

#include "module/gauge.h"
#include "module/transforms.h"

namespace hsi {

using namespace gauge;
using namespace transforms;

namespace {

// Each picture's companion (a sprite's mask, a strip's window, a flag's stowed picture) is N + 3.
static_assert(companionBitmap(BITMAP_COMPASS_CARD) == BITMAP_COMPASS_CARD_MASK &&
              companionBitmap(BITMAP_COURSE_ARROW) == BITMAP_COURSE_ARROW_MASK &&
              companionBitmap(BITMAP_DEVIATION_BAR) == BITMAP_DEVIATION_BAR_MASK &&
              companionBitmap(BITMAP_DIGIT_STRIP) == BITMAP_DIGIT_WINDOW &&
              companionBitmap(BITMAP_MILES_UNITS_STRIP) == BITMAP_MILES_UNITS_WINDOW &&
              companionBitmap(BITMAP_MILES_FLAG) == BITMAP_MILES_FLAG_STOWED &&
              companionBitmap(BITMAP_GLIDESLOPE_FLAG) == BITMAP_GLIDESLOPE_FLAG_STOWED &&
              companionBitmap(BITMAP_NAV_FLAG) == BITMAP_NAV_FLAG_STOWED);

constexpr std::uint32_t Fixed = DrawOption4000 | DrawTransparentBlack;  // 0x4001
// Without DrawTransparentBlack, unlike the other two: the companion picture of a turning part is a
// mask.
constexpr std::uint32_t Turning = DrawOption4000;                       // 0x4000
constexpr std::uint32_t Overlay = DrawOption4000 | DrawOption2 | DrawTransparentBlack;  // 0x4003

// Being constexpr, this lets the constinit elements below be built without start-up code. A null
// `next` ends the chain, and null `failures` means that no failure list applies.
constexpr ElementHeader head(ElementKind kind, std::uint32_t bitmapId, int posX, int posY,
                             const ElementList* next, const FailureRecord* failures,
                             std::uint32_t drawFlags, int pivotX = 0, int pivotY = 0)
{
    return {kind, bitmapId, posX, posY, 0, 0, pivotX, pivotY, &GaugeHeader, 0, next, failures,
            drawFlags, 0, 0};
}

constexpr ModuleVar bound(std::uint32_t varId)
{
    return {varId, 0, 0, 0.0, 0.0};
}

// `transform` may be null, as for the heading and the deviation; no function of the module then
// takes part.
constexpr ScaledBinding scaled(std::uint32_t varId, ValueTransform transform, double scale)
{
    return {bound(varId), transform, scale};
}

constexpr ScaledBinding NoScaledInput = {};
constexpr RangedBinding NoRangedInput = {};

// One `imageScale` fills both scale fields, so the two cannot differ. The second input is unused
// by all three sprites.
constexpr SpriteElement sprite(const ElementHeader& head, ScaledBinding xInput, ScaledBinding angleInput,
                               float imageScale)
{
    return {head, xInput, NoScaledInput, angleInput, imageScale, imageScale, 128, 25, {}};
}

// A drum: its strip spans 0..100 of its transform's result.
constexpr MovingImageElement drum(std::uint32_t bitmapId, int posX, const ElementList* next,
                                  std::uint32_t varId, ValueTransform transform)
{
    return {head(MovingImageKind, bitmapId, posX, 10, next, nullptr, Overlay), NoRangedInput, 0,
            {bound(varId), transform, 0.0, 100.0}, {}};
}

// A two-state flag: image 0 in view, image 1 stowed.
constexpr IconElement flag(std::uint32_t bitmapId, int posX, int posY, const ElementList* next,
                           const FailureRecord* failures, std::uint32_t varId, ValueTransform transform)
{
    return {head(IconKind, bitmapId, posX, posY, next, failures, Overlay), bound(varId), transform, {}, 2, {}};
}

}  // namespace

// Failures that stop the compass, and those that stop the navigation display.
constinit FailureRecord CompassFailures[] = {{11, 1, 0}, {1, 1, 0}, {0, 0, 0}};
// An all-zero record ends each failure list. The elements hold only a pointer to it, so nothing
// else tells its length.
constinit FailureRecord NavigationFailures[] = {{14, 2, 0}, {0, 0, 0}};

// Declared ahead because the references run both ways: an element names the list after its own,
// and that list names its element. A new element needs a list of its own, a declaration here, and
// a changed `next` in the element before it.
extern ElementList CompassCardList, CourseArrowList, DeviationBarList, CentreMarksList,
    GlideslopePointerList, BearingUnitsList, BearingTensList, BearingHundredsList, MilesUnitsList,
    MilesTensList, MilesHundredsList, MilesFlagList, NavFlagList, GlideslopeFlagList;

constinit StaticImageElement Background = {
    head(StaticImageKind, BITMAP_BACKGROUND, 0, 0, &CompassCardList, CompassFailures, Fixed), 0, {}};

// The heading is the angle input as it stands, so it needs no transform, unlike the two
// course-driven sprites below.
constinit SpriteElement CompassCard = sprite(
    head(SpriteKind, BITMAP_COMPASS_CARD, 17, 67, &CourseArrowList, CompassFailures, Turning, 145, 197),
    NoScaledInput, scaled(var::Heading, nullptr, 1.0), 0.99f);

// The transform gives heading minus course: heading 30 and course 55 make -25, which becomes 335.
// It refreshes HeadingVar itself, so InstallGauge must have bound that variable first.
constinit SpriteElement CourseArrow = sprite(
    head(SpriteKind, BITMAP_COURSE_ARROW, 60, 110, &DeviationBarList, NavigationFailures, Turning, 146, 196),
    NoScaledInput, scaled(var::Course, CourseRelativeAngle, 1.0), 1.0f);

// Position, pivot and angle input equal those of CourseArrow, which keeps the bar aligned with the
// arrow at every course; change them together. The negative scale reverses the sign of the
// deviation.
constinit SpriteElement DeviationBar = sprite(
    head(SpriteKind, BITMAP_DEVIATION_BAR, 60, 110, &CentreMarksList, NavigationFailures, Turning, 146, 196),
    scaled(var::Deviation, nullptr, -0.35), scaled(var::Course, CourseRelativeAngle, 1.0), 1.0f);

constinit StaticImageElement CentreMarks = {
    head(StaticImageKind, BITMAP_CENTRE_MARKS, 89, 139, &GlideslopePointerList, nullptr, Overlay), 0, {}};

// Only the second input is used. GlideslopeScale maps -120 to 0 and 119 to 88 pixels; a deviation
// of -35 gives 85 * 88 / 239, about 31.3.
constinit SliderElement GlideslopePointer = {
    head(SliderKind, BITMAP_GLIDESLOPE_POINTER, 105, 149, &BearingUnitsList, NavigationFailures, Overlay), NoScaledInput, 0,
    scaled(var::Glideslope, GlideslopeScale, 1.0), {}};

// The bearing drums split one course value. For 55 the units transform gives about 50, the tens 50
// and the hundreds 0, each ten times its digit. Only the units drum rolls; the other two jump from
// digit to digit.
constinit MovingImageElement BearingUnits = drum(BITMAP_DIGIT_STRIP, 259, &BearingTensList, var::Course, BearingUnitsRoll);
constinit MovingImageElement BearingTens = drum(BITMAP_DIGIT_STRIP, 233, &BearingHundredsList, var::Course, BearingTensDigit);
constinit MovingImageElement BearingHundreds = drum(BITMAP_DIGIT_STRIP, 207, &MilesUnitsList, var::Course, BearingHundredsDigit);
// The miles drums roll over like an odometer. At 19.5 the tens position is 1.95; past 0.9 the rest
// is stretched tenfold, giving 15, halfway between 1 and 2. The hundreds drum starts moving only
// in the last mile before a carry.
constinit MovingImageElement MilesUnits = drum(BITMAP_MILES_UNITS_STRIP, 62, &MilesTensList, var::Distance, MilesUnitsRoll);
constinit MovingImageElement MilesTens = drum(BITMAP_DIGIT_STRIP, 36, &MilesHundredsList, var::Distance, MilesTensRoll);
constinit MovingImageElement MilesHundreds = drum(BITMAP_DIGIT_STRIP, 10, &MilesFlagList, var::Distance, MilesHundredsRoll);

// Shares the distance with the miles drums and follows them in the chain, so that it covers them
// when in view. A distance of 200 selects image 0 and 12.4 selects image 1; negative values and
// NaN also bring the flag into view.
constinit IconElement MilesFlag = flag(BITMAP_MILES_FLAG, 10, 19, &NavFlagList, NavigationFailures, var::Distance, MilesInRange);
// NavValid reads a 32-bit integer from the value's first four bytes. A 1.0 stored there as a
// double would read as 0 and show the flag.
constinit IconElement NavFlag = flag(BITMAP_NAV_FLAG, 204, 57, &GlideslopeFlagList, NavigationFailures, var::NavSignal, NavValid);
// The signal's value is itself the image number, so 0 shows the flag and 1 stows it. The null
// `next` ends the chain.
constinit IconElement GlideslopeFlag = flag(BITMAP_GLIDESLOPE_FLAG, 5, 57, nullptr, NavigationFailures, var::GlideslopeSignal, PassThrough);

// InstallGauge casts this entry to StaticImageElement to read its hostRecord, so the first element
// must stay of that type. As in the lists below, a null pointer follows the single entry.
constinit ElementList RootList = {&Background.head, nullptr};
constinit ElementList CompassCardList = {&CompassCard.head, nullptr};
constinit ElementList CourseArrowList = {&CourseArrow.head, nullptr};
constinit ElementList DeviationBarList = {&DeviationBar.head, nullptr};
constinit ElementList CentreMarksList = {&CentreMarks.head, nullptr};
constinit ElementList GlideslopePointerList = {&GlideslopePointer.head, nullptr};
constinit ElementList BearingUnitsList = {&BearingUnits.head, nullptr};
constinit ElementList BearingTensList = {&BearingTens.head, nullptr};
constinit ElementList BearingHundredsList = {&BearingHundreds.head, nullptr};
constinit ElementList MilesUnitsList = {&MilesUnits.head, nullptr};
constinit ElementList MilesTensList = {&MilesTens.head, nullptr};
constinit ElementList MilesHundredsList = {&MilesHundreds.head, nullptr};
constinit ElementList MilesFlagList = {&MilesFlag.head, nullptr};
constinit ElementList NavFlagList = {&NavFlag.head, nullptr};
constinit ElementList GlideslopeFlagList = {&GlideslopeFlag.head, nullptr};

}  // namespace hsi
