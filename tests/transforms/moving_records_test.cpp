// Every byte of the thirteen moving elements as the module is loaded: the three
// sprites, the slider, the six drums and the three flags, with the pointers taken
// from the chain the host read (their targets are checked elsewhere: the links by
// the chain walk, the transforms by their worked examples through these very inputs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/play/hosted_gauge.h"
#include "support/gau_path.h"

namespace gauge {
// Defined in the record's own namespace so that argument-dependent lookup finds it when
// std::vector compares its elements; in the unnamed namespace below it would not be found there.
bool operator==(const FailureRecord& a, const FailureRecord& b)
{
    return a.failureId == b.failureId && a.action == b.action && a.reservedA == b.reservedA;
}
}  // namespace gauge

namespace {

using namespace gauge;

// The tests here neither install nor evaluate, because the host writes into records when it does,
// and the expected bytes are those from before.
class MovingRecords : public ::testing::Test {
protected:
    const host::Element& at(int position) const { return hosted.records.chain.at(position - 1); }

    // The head as the element should have it, the pointers from the chain.
    ElementHeader head(int position, ElementKind kind, std::uint32_t bitmapId, int posX, int posY, int pivotX,
                       int pivotY, std::uint32_t drawFlags) const
    {
        const ElementHeader* actual = at(position).head;
        // Element 15 ends the chain, so its link is null; asking for element 16 would throw. The
        // link is the next element's `list`, not its head.
        const ElementList* next = position == 15 ? nullptr : at(position + 1).list;
        // The values follow the field order of ElementHeader. Since the failures pointer is copied
        // from the actual record, a byte comparison cannot find it wrong; the tests check it
        // separately.
        return {kind, bitmapId, posX, posY, 0, 0, pivotX, pivotY, hosted.records.header, 0, next,
                actual->failures, drawFlags, 0, 0};
    }

    // Only the id is set at load; the remaining fields, the value among them, are expected to be
    // zero.
    static ModuleVar bound(std::uint32_t varId) { return {varId, 0, 0, 0.0, 0.0}; }

    // Inputs are indexed from 0 and empty ones keep their place: the arrow's angle is at 2 though
    // its X is empty. Sliders and drums have Y at 1, and flags have their image at 0.
    ValueTransform transformOf(int position, std::size_t input) const { return at(position).inputs.at(input).transform; }

    template <class Record>
    void expectBytes(int position, const Record& expected) const
    {
        SCOPED_TRACE(::testing::Message() << "element " << position);
        // The kind decides which record type lies at this address. The check is fatal because with
        // another type the loop could read past the record's end.
        ASSERT_EQ(at(position).head->kind, expected.head.kind);
        const auto* actual = reinterpret_cast<const unsigned char*>(at(position).head);
        const auto* wanted = reinterpret_cast<const unsigned char*>(&expected);
        // A failure per byte names each differing offset, which leads to the field concerned.
        for (std::size_t i = 0; i < sizeof(Record); ++i)
            EXPECT_EQ(actual[i], wanted[i]) << "byte " << i << " of the record";
    }

    // The failure list an element names, by its records.
    std::vector<FailureRecord> failuresOf(int position) const
    {
        std::vector<FailureRecord> records;
        // The list ends at a record with failureId 0, which is not copied. An element without a
        // list gives an empty vector.
        for (const FailureRecord* r = at(position).head->failures; r != nullptr && r->failureId != 0; ++r)
            records.push_back(*r);
        return records;
    }

    host::HostedGauge hosted{testing_support::gauPath()};
};

// The sprites carry the first value, the slider, drums and flags the second, which has the two
// lowest bits set as well.
constexpr std::uint32_t Turning = 0x4000, Overlay = 0x4003;

TEST_F(MovingRecords, SpritesEveryByte)
{
    // The card's angle has no transform, so the heading is used as it stands. The bar is the one
    // sprite with an X input, bound to the deviation with a factor of -0.35.
    const struct {
        int position;
        std::uint32_t bitmapId;
        int posX, posY, pivotX, pivotY;
        ScaledBinding xInput, angleInput;
        float imageScale;
    } sprites[] = {
        {2, 300, 17, 67, 145, 197, {}, {bound(81), nullptr, 1.0}, 0.99f},
        {3, 500, 60, 110, 146, 196, {}, {bound(45), transformOf(3, 2), 1.0}, 1.0f},
        {4, 600, 60, 110, 146, 196, {bound(40), nullptr, -0.35}, {bound(45), transformOf(4, 2), 1.0}, 1.0f},
    };
    for (const auto& s : sprites) {
        // Value-initialised, so any field not assigned below is expected to be zero.
        SpriteElement expected{};
        expected.head = head(s.position, SpriteKind, s.bitmapId, s.posX, s.posY, s.pivotX, s.pivotY, Turning);
        expected.xInput = s.xInput;
        expected.angleInput = s.angleInput;
        // The scale is a float in the table too: the comparison is by bytes, so it must have the
        // record's exact bits.
        expected.imageScaleX = expected.imageScaleY = s.imageScale;
        expected.spriteParamA = 128;
        expected.spriteParamB = 25;
        expectBytes(s.position, expected);
    }
    // The expected transforms were copied from the chain, so the bytes would match even if they
    // were null. The equality below extends this check to the bar.
    EXPECT_NE(transformOf(3, 2), nullptr);
    EXPECT_EQ(transformOf(3, 2), transformOf(4, 2)) << "arrow and bar turn by the same routine";
}

TEST_F(MovingRecords, DrumsEveryByte)
{
    // Units come first, and each further drum lies 26 to the left: 259, 233, 207 and 62, 36, 10.
    // The miles units drum alone has its own strip, 900.
    const struct {
        int position;
        std::uint32_t bitmapId;
        int posX;
        std::uint32_t varId;
    } drums[] = {
        {7, 800, 259, 45}, {8, 800, 233, 45}, {9, 800, 207, 45},
        {10, 900, 62, 31}, {11, 800, 36, 31}, {12, 800, 10, 31},
    };
    for (const auto& d : drums) {
        MovingImageElement expected{};
        expected.head = head(d.position, MovingImageKind, d.bitmapId, d.posX, 10, 0, 0, Overlay);
        expected.yInput = {bound(d.varId), transformOf(d.position, 1), 0.0, 100.0};
        expectBytes(d.position, expected);
        // head() copies this pointer, so the byte comparison cannot show that a drum has no
        // failure list.
        EXPECT_EQ(at(d.position).head->failures, nullptr);
        EXPECT_NE(transformOf(d.position, 1), nullptr);
    }
}

TEST_F(MovingRecords, GlideslopePointerAndFlagsEveryByte)
{
    SliderElement pointer{};
    pointer.head = head(6, SliderKind, 400, 105, 149, 0, 0, Overlay);
    pointer.yInput = {bound(41), transformOf(6, 1), 1.0};
    expectBytes(6, pointer);
    EXPECT_NE(transformOf(6, 1), nullptr);

    // The three flags differ in bitmap, place and variable; the image count and draw flags are the
    // same for all of them.
    const struct {
        int position;
        std::uint32_t bitmapId;
        int posX, posY;
        std::uint32_t varId;
    } flags[] = {{13, 1000, 10, 19, 31}, {14, 1200, 204, 57, 43}, {15, 1100, 5, 57, 44}};
    for (const auto& f : flags) {
        IconElement expected{};
        expected.head = head(f.position, IconKind, f.bitmapId, f.posX, f.posY, 0, 0, Overlay);
        expected.var = bound(f.varId);
        expected.transform = transformOf(f.position, 0);
        expected.imageCount = 2;
        expectBytes(f.position, expected);
        EXPECT_NE(expected.transform, nullptr);
    }
}

TEST_F(MovingRecords, FailureListsOfTheMovingElements)
{
    // The vectors compare in order, so the sequence of records counts as well as their content.
    const std::vector<FailureRecord> compass = {{11, 1, 0}, {1, 1, 0}};
    const std::vector<FailureRecord> navigation = {{14, 2, 0}};
    EXPECT_EQ(failuresOf(2), compass);
    for (int position : {3, 4, 6, 13, 14, 15}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(failuresOf(position), navigation);
        // Comparing addresses goes further than equal content: a change to this list in the module
        // reaches all six elements.
        EXPECT_EQ(at(position).head->failures, at(3).head->failures) << "one list, shared";
    }
}

TEST_F(MovingRecords, DistinctTransformsWhereTheElementsDiffer)
{
    // Eleven transforms: arrow and bar share one; every other input has its own.
    std::vector<ValueTransform> seen;
    // The bar's angle is left out because it repeats the arrow's routine, and the card's angle and
    // the bar's X because they have no transform.
    for (auto [position, input] : std::vector<std::pair<int, std::size_t>>{
             {3, 2}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 0}, {14, 0}, {15, 0}}) {
        const ValueTransform transform = transformOf(position, input);
        // Counted before the transform is added, so each is compared with all earlier ones and
        // every pair is covered.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), transform), 0) << "element " << position;
        seen.push_back(transform);
    }
}

}  // namespace
