// The module's exported records, its gauge header, element chain, failure lists and
// mouse areas, read from the loaded file word for word.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <optional>

#include "host/play/mouse.h"
#include "host/play/hosted_gauge.h"
#include "support/gau_path.h"
#include "support/record_words.h"

namespace {

using namespace gauge;
using record_words::address;
using record_words::words;

// ---------------------------------------------------------------- exports

// Read by the host and by the Windows loader (GetProcAddress), which must agree.
TEST(Exports, TwoDataRecordsByOrdinalAndNameAndNoImports)
{
    // GetProcAddress needs a handle from the Windows loader, which a module opened with MapOnly
    // does not have.
    host::GaugeModule module(testing_support::gauPath(), host::LoadMode::Run);
    const host::ExportDirectory& pe = module.pe().exports().get();
    auto* handle = static_cast<HMODULE>(module.handle());
    const std::uint32_t base = module.image().base();

    EXPECT_TRUE(pe.present);
    EXPECT_EQ(pe.moduleName, "Quellar_HSI.gau");
    EXPECT_EQ(pe.ordinalBase, 1u);
    // Fatal on a mismatch, because the loop below indexes both entries.
    ASSERT_EQ(pe.entries.size(), 2u);
    const struct {
        std::uint32_t ordinal;
        const char* name;
        const void* record;
    } expected[] = {{1, "ImportTable", module.importTable()}, {2, "Linkage", module.linkage()}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        const host::ExportEntry& entry = pe.entries[i];
        EXPECT_EQ(entry.ordinal, expected[i].ordinal);
        EXPECT_EQ(entry.name, expected[i].name);
        EXPECT_FALSE(entry.code);
        EXPECT_FALSE(entry.forwarded);
        // The directory stores offsets from the image base while the record pointers are absolute,
        // so the base is subtracted before comparing.
        EXPECT_EQ(entry.rva, address(expected[i].record) - base);
        const auto byName = reinterpret_cast<void*>(GetProcAddress(handle, expected[i].name));
        // MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, which is how
        // GetProcAddress tells an ordinal from a name.
        const auto byOrdinal = reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(expected[i].ordinal)));
        EXPECT_EQ(byName, expected[i].record);
        EXPECT_EQ(byOrdinal, expected[i].record);
    }
    // With ordinal base 1 and two entries, the valid ordinals are 1 and 2, so 3 is the first one
    // past the end.
    EXPECT_EQ(GetProcAddress(handle, MAKEINTRESOURCEA(3)), nullptr);
    EXPECT_EQ(GetProcAddress(handle, "LibraryEntry"), nullptr);
    EXPECT_EQ(module.pe().headers().imports.rva, 0u);
    EXPECT_EQ(module.pe().headers().imports.size, 0u);
}

// ---------------------------------------------------------------- linkage, imports, header

TEST(Linkage, WordsAndTheGaugeItNames)
{
    host::GaugeModule module(testing_support::gauPath(), host::LoadMode::Run);
    const host::ImageView& image = module.image();
    const auto linkage = words(module.linkage(), 8);
    // The two addresses depend on where the module was loaded, so they are taken from the record
    // itself. Using noop twice in the expected words still proves that words 1 and 2 name the same
    // routine.
    const std::uint32_t noop = linkage[1];
    const std::uint32_t header = linkage[6];
    EXPECT_EQ(linkage, (std::vector<std::uint32_t>{0x13, noop, noop, 0, 0, 0, header, 0}));
    EXPECT_NO_THROW(image.checkCode(noop, "moduleInit"));
    EXPECT_NO_THROW(image.checkData(header, sizeof(GaugeHeader), host::Access::ReadOnly, "gaugeTable[0]"));
    EXPECT_EQ(record_words::pointer<GaugeHeader>(header)->headerVersion, 610u);

    // The import table as the module ships it: the host's entry, still null, then the end.
    EXPECT_EQ(words(module.importTable(), 4), (std::vector<std::uint32_t>{0x0F, 0, 0, 0}));
}

// Opens the gauge without installing it, so tests built directly on this fixture see the records
// before any install. The other members refer into hosted, which must therefore stay declared
// first: members are initialised in declaration order.
class Loaded : public ::testing::Test {
protected:
    host::HostedGauge hosted{testing_support::gauPath()};
    const host::ImageView& image = hosted.module.image();
    GaugeHeader* header = hosted.records.header;
    ElementHeader* background = hosted.records.chain.front().head;
};

TEST_F(Loaded, GaugeHeaderWordsNameTextAndRoot)
{
    const auto w = words(header, 22);
    // Words 1 to 9 are copied from the record, so this comparison pins down only word 0, words 10
    // and 11, and the zeros after them. The name, the element list and the routines behind the
    // copied words are checked separately below.
    std::vector<std::uint32_t> expected = {610, w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], 0, 292};
    // Twelve values are given; the remaining ten of the 22 words must be zero.
    expected.resize(22, 0);
    EXPECT_EQ(w, expected);

    const char* name = header->gaugeName;
    ASSERT_NO_THROW(image.checkData(address(name), 13, host::Access::ReadOnly, "gaugeName"));
    EXPECT_EQ(std::memcmp(name, "Dizudoza VOR", 13), 0);  // twelve characters and the zero

    // elements names a one-entry list holding Background.
    EXPECT_EQ(words(header->elements, 2), (std::vector<std::uint32_t>{address(background), 0}));
    EXPECT_EQ(background->kind, StaticImageKind);
    EXPECT_EQ(background->bitmapId, 200u);

    // Seven routines, all in code, all different.
    for (int i = 3; i < 10; ++i) {
        // Words 3 to 9 are the routines. Each is compared with those before it, so every pair is
        // met once, 21 in all.
        EXPECT_NO_THROW(image.checkCode(w[i], "routine"));
        for (int j = 3; j < i; ++j)
            EXPECT_NE(w[i], w[j]) << "routines " << i << " and " << j;
    }
}

// ---------------------------------------------------------------- chain

enum FailureUse { Compass, Navigation, NoFailures };

// The expected values of one element's head. Positions and pivots are signed here and are
// converted to unsigned words for the comparison.
struct HeadRow {
    const char* name;
    std::uint32_t kind, bitmapId;
    std::int32_t posX, posY, pivotX, pivotY;
    std::uint32_t drawFlags;
    FailureUse failures;
};

// Rows stand in chain order, since row k is compared with the k-th element walked. Bitmap 800 is
// shared by five elements, so a bitmap id does not identify an element.
constexpr HeadRow Heads[] = {
    {"Background", 0, 200, 0, 0, 0, 0, 0x4001, Compass},
    {"CompassCard", 6, 300, 17, 67, 145, 197, 0x4000, Compass},
    {"CourseArrow", 6, 500, 60, 110, 146, 196, 0x4000, Navigation},
    {"DeviationBar", 6, 600, 60, 110, 146, 196, 0x4000, Navigation},
    {"CentreMarks", 0, 700, 89, 139, 0, 0, 0x4003, NoFailures},
    {"GlideslopePointer", 3, 400, 105, 149, 0, 0, 0x4003, Navigation},
    {"BearingUnits", 5, 800, 259, 10, 0, 0, 0x4003, NoFailures},
    {"BearingTens", 5, 800, 233, 10, 0, 0, 0x4003, NoFailures},
    {"BearingHundreds", 5, 800, 207, 10, 0, 0, 0x4003, NoFailures},
    {"MilesUnits", 5, 900, 62, 10, 0, 0, 0x4003, NoFailures},
    {"MilesTens", 5, 800, 36, 10, 0, 0, 0x4003, NoFailures},
    {"MilesHundreds", 5, 800, 10, 10, 0, 0, 0x4003, NoFailures},
    {"MilesFlag", 4, 1000, 10, 19, 0, 0, 0x4003, Navigation},
    {"NavFlag", 4, 1200, 204, 57, 0, 0, 0x4003, Navigation},
    {"GlideslopeFlag", 4, 1100, 5, 57, 0, 0, 0x4003, Navigation},
};

// Walks the chain from the header's root list by hand, checking each list on the way.
std::vector<ElementHeader*> walk(const host::ImageView& image, const GaugeHeader* header)
{
    std::vector<ElementHeader*> chain;
    const ElementList* list = header->elements;
    // The size limit ends the walk even if the chain loops: with 15 rows it stops after a
    // sixteenth element, and the caller's size check then fails.
    while (list != nullptr && chain.size() <= std::size(Heads)) {
        // Each pointer is checked before it is followed. Lists are expected in read-only data, but
        // elements must be writable because the host writes into them.
        image.checkData(address(list), sizeof(ElementList), host::Access::ReadOnly, "list");
        EXPECT_EQ(list->end, nullptr) << "the list of element " << chain.size() + 1 << " holds more than one entry";
        ElementHeader* head = list->entry;
        image.checkData(address(head), sizeof(ElementHeader), host::Access::Writable, "element");
        chain.push_back(head);
        // The link leads to another list, not straight to an element, so the next pass unwraps it
        // again.
        list = head->next;
    }
    return chain;
}

TEST_F(Loaded, ChainVisitsTheFifteenElementsInOrderWithTheirHeads)
{
    const std::vector<ElementHeader*> chain = walk(image, header);
    // Fatal on a mismatch, since the loop below uses the same index for the chain and for Heads.
    ASSERT_EQ(chain.size(), std::size(Heads));
    EXPECT_EQ(chain.back()->bitmapId, 1100u);  // GlideslopeFlag ends it
    EXPECT_EQ(chain.back()->next, nullptr);

    // The first and third elements supply the two list addresses, matching the Compass and
    // Navigation rows of Heads. Every other element must then share one of these or have none.
    const FailureRecord* compass = chain[0]->failures;
    const FailureRecord* navigation = chain[2]->failures;
    ASSERT_NE(compass, nullptr);
    ASSERT_NE(navigation, nullptr);
    // Were the two equal, the rows could not tell a compass failure list from a navigation one.
    EXPECT_NE(compass, navigation);

    for (std::size_t k = 0; k < chain.size(); ++k) {
        const HeadRow& row = Heads[k];
        SCOPED_TRACE(row.name);
        const ElementHeader& head = *chain[k];
        const FailureRecord* failures = row.failures == Compass ? compass : row.failures == Navigation ? navigation : nullptr;
        // The link is a list address known only at run time, so it is taken from the chain, with 0
        // required for the last element. Where it leads is checked after the word comparison.
        const std::uint32_t next = k + 1 < chain.size() ? address(chain[k]->next) : 0;
        // The first 15 words of the element. Word 8 points back to the gauge header, word 10 is
        // the link, word 11 the failure list and word 12 the draw flags.
        EXPECT_EQ(words(&head, 15), (std::vector<std::uint32_t>{row.kind, row.bitmapId, std::uint32_t(row.posX),
                                                                std::uint32_t(row.posY), 0, 0, std::uint32_t(row.pivotX),
                                                                std::uint32_t(row.pivotY), address(header), 0, next,
                                                                address(failures), row.drawFlags, 0, 0}));
        if (k + 1 < chain.size()) {
            EXPECT_EQ(head.next->entry, chain[k + 1]);
        }
    }

    // The host's reading agrees: the same fifteen, in the same order.
    ASSERT_EQ(hosted.records.chain.size(), chain.size());
    // The walk above and the host's reader follow the links independently, so equal pointers at
    // each position confirm both.
    for (std::size_t k = 0; k < chain.size(); ++k)
        EXPECT_EQ(hosted.records.chain[k].head, chain[k]) << Heads[k].name;
}

TEST_F(Loaded, FailureListsAndTheirEnds)
{
    const FailureRecord* compass = hosted.records.chain[0].head->failures;
    const FailureRecord* navigation = hosted.records.chain[2].head->failures;
    // Three words make a record and an all-zero record ends the list: nine words are two records
    // and the end, while the six below are one record and the end.
    EXPECT_EQ(words(compass, 9), (std::vector<std::uint32_t>{11, 1, 0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(words(navigation, 6), (std::vector<std::uint32_t>{14, 2, 0, 0, 0, 0}));

    // Eight elements name a failure list, yet the host keeps two entries: a shared list is kept
    // once, here with the compass list first.
    ASSERT_EQ(hosted.records.failureLists.size(), 2u);
    EXPECT_EQ(hosted.records.failureLists[0].address, compass);
    EXPECT_EQ(hosted.records.failureLists[0].records.size(), 2u);
    EXPECT_EQ(hosted.records.failureLists[1].address, navigation);
    EXPECT_EQ(hosted.records.failureLists[1].records.size(), 1u);
}

TEST_F(Loaded, FixedImagesEveryWordBeforeInstall)
{
    // Here the expected links come from the host's reading of the next element's list, not from
    // the element under test.
    const auto& chain = hosted.records.chain;
    const struct {
        const char* name;
        const host::Element& element;
        std::vector<std::uint32_t> head;
    } images[] = {
        {"Background", chain[0], {0, 200, 0, 0, 0, 0, 0, 0, address(header), 0, address(chain[1].list),
                                  address(chain[0].head->failures), 0x4001, 0, 0}},
        {"CentreMarks", chain[4], {0, 700, 89, 139, 0, 0, 0, 0, address(header), 0, address(chain[5].list), 0, 0x4003, 0, 0}},
    };
    for (const auto& image : images) {
        SCOPED_TRACE(image.name);
        // The 15 words given are padded to 20, so the words after the draw flags and the two zeros
        // are covered too.
        std::vector<std::uint32_t> expected = image.head;
        expected.resize(20, 0);  // hostRecord and the host area: zero until the host writes them
        EXPECT_EQ(words(image.element.head, 20), expected);
    }
}

// ---------------------------------------------------------------- mouse areas

class MouseAreas : public Loaded {
protected:
    void SetUp() override
    {
        // The gauge hands over its mouse areas while it is being installed, so the list is empty
        // until this call. The ASSERT below also keeps the test body from running with a null
        // list.
        hosted.install(0);
        list = hosted.services.mouseAreas;
        ASSERT_NE(list, nullptr) << "InstallGauge set up no mouse areas";
        areas = host::readMouseAreas(image, list);
    }
    MouseRect* list = nullptr;
    std::vector<host::MouseArea> areas;
};

TEST_F(MouseAreas, ListWordForWord)
{
    // Seven entries of eleven words: kind, x, y, width, height, cursor, help id, event mask, event
    // id and two zeros. Kind 1 opens an area, 2 is a box within it, 3 closes an area and 0 ends
    // the list. Here an outer area encloses one at (0, 278) that holds two boxes side by side.
    const std::vector<std::uint32_t> expected = {
        1, 0, 0,   0,  0,  0xFFFFFFFF, 42022, 0,          0,       0, 0,
        1, 0, 278, 64, 64, 0xFFFFFFFF, 42022, 0,          0,       0, 0,
        2, 0, 0,   32, 64, 2,          0,     0x20200000, 0x1007E, 0, 0,
        2, 32, 0,  32, 64, 1,          0,     0x20200000, 0x1007F, 0, 0,
        3, 0, 0,   0,  0,  0xFFFFFFFF, 0,     0,          0,       0, 0,
        3, 0, 0,   0,  0,  0xFFFFFFFF, 0,     0,          0,       0, 0,
        0, 0, 0,   0,  0,  0xFFFFFFFF, 0,     0,          0,       0, 0,
    };
    // 7 entries of 11 words make 77 words, or 308 bytes, the size used in the range check below.
    ASSERT_EQ(expected.size() * 4, 308u);
    EXPECT_NO_THROW(image.checkData(address(list), 308, host::Access::ReadOnly, "MouseAreaList"));
    EXPECT_EQ(words(list, expected.size()), expected);
    ASSERT_EQ(areas.size(), 6u);  // the end entry is not kept
    EXPECT_EQ(areas.back().kind, CloseArea);
    // The last entry closes the outermost area, so its depth is back at 0.
    EXPECT_EQ(areas.back().depth, 0);
}

TEST_F(MouseAreas, KnobHalvesThroughTheHitTest)
{
    // An empty eventId means the point must hit nothing; cursorId is then not looked at.
    struct Case {
        int x, y;
        std::optional<std::uint32_t> eventId;
        int cursorId;
    };
    // Box positions are relative to their area, so the right box covers x 32 to 63 and y 278 to
    // 341 (278 + 64 - 1). The points sit on both sides of these edges: x 31 is the left half and
    // 32 the right, while x 64, y 277 and y 342 miss.
    const Case cases[] = {
        {0, 278, 0x1007E, 2},   {31, 300, 0x1007E, 2}, {31, 341, 0x1007E, 2}, {32, 300, 0x1007F, 1},
        {32, 278, 0x1007F, 1},  {63, 341, 0x1007F, 1}, {31, 277, std::nullopt, 0}, {32, 277, std::nullopt, 0},
        {64, 300, std::nullopt, 0}, {64, 341, std::nullopt, 0}, {10, 342, std::nullopt, 0}, {146, 196, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "point (" << c.x << ", " << c.y << ")");
        const auto hit = host::hitTest(areas, c.x, c.y);
        // Fatal on a mismatch, so that past the check for a miss both hit and eventId hold a
        // value.
        ASSERT_EQ(hit.has_value(), c.eventId.has_value());
        if (!hit)
            continue;
        EXPECT_EQ(hit->box->record.eventId, *c.eventId);
        EXPECT_EQ(hit->box->record.cursorId, c.cursorId);
        EXPECT_EQ(hit->box->record.eventMask, 0x20200000u);
        // Entries count from 0, so 1 is the second row of the list. Both areas carry the same help
        // id, so only the entry number tells the inner area from the outer one.
        EXPECT_EQ(hit->area->entry, 1);  // inside the knob area
        EXPECT_EQ(hit->area->record.helpId, 42022u);
    }
}

}  // namespace
