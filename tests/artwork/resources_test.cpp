// The module's resources as the Windows loader gives them to a host: exactly the
// nineteen bitmaps and the version block, each bitmap in the 8-bit format with the
// catalogue's size and a full palette, all in language 1033.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <vector>

#include "host/draw/bitmaps.h"
#include "support/gau_path.h"

namespace {

// What a bitmap must look like; `bytes` counts header, palette and padded pixel rows together.
struct Entry {
    int width, height;
    std::size_t bytes;
    std::int32_t pixelsPerMetre;
};

// The map's ascending ids also give the order in which the test expects bitmapIds to return them.
const std::map<std::uint32_t, Entry> Catalogue = {
    {200, {292, 342, 100928, 2834}}, {300, {256, 256, 66600, 2833}}, {303, {258, 258, 68144, 2834}},
    {400, {82, 7, 1652, 2834}},      {500, {256, 256, 66600, 2834}}, {503, {172, 172, 30648, 2834}},
    {600, {256, 256, 66600, 2834}},  {603, {172, 172, 30648, 2834}}, {700, {114, 114, 14288, 2834}},
    {800, {23, 330, 8984, 2834}},    {803, {23, 30, 1784, 2834}},    {900, {33, 330, 12944, 0}},
    {903, {33, 30, 2144, 0}},        {1000, {95, 11, 2120, 2834}},   {1003, {95, 11, 2120, 2834}},
    {1100, {83, 73, 7196, 2834}},    {1103, {83, 73, 7196, 2834}},   {1200, {83, 73, 7196, 2834}},
    {1203, {83, 73, 7196, 2834}},
};

// A type known by number arrives as that number in the pointer itself, so the pointer value is
// stored and never read as text. Returning TRUE keeps the enumeration going.
BOOL CALLBACK collectType(HMODULE, LPSTR type, LONG_PTR context)
{
    reinterpret_cast<std::vector<std::uintptr_t>*>(context)->push_back(reinterpret_cast<std::uintptr_t>(type));
    return TRUE;
}

BOOL CALLBACK collectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR context)
{
    reinterpret_cast<std::vector<WORD>*>(context)->push_back(language);
    return TRUE;
}

// A resource that is not found leaves the list empty, which fails the comparison with {1033} just
// as a second language would.
std::vector<WORD> languagesOf(HMODULE module, std::uintptr_t type, std::uint32_t id)
{
    std::vector<WORD> languages;
    EnumResourceLanguagesA(module, MAKEINTRESOURCEA(type), MAKEINTRESOURCEA(id), collectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

// GoogleTest builds a new fixture for each test, so each loads the module anew, and the handle is
// used only while `module` lives.
class Resources : public ::testing::Test {
protected:
    // Loaded by the Windows loader, whose resource functions read the directory independently.
    host::GaugeModule module{testing_support::gauPath(), host::LoadMode::Run};
    HMODULE handle() const { return static_cast<HMODULE>(module.handle()); }
};

TEST_F(Resources, OnlyBitmapsAndOneVersionBlockInLanguage1033)
{
    std::vector<std::uintptr_t> types;
    EnumResourceTypesA(handle(), collectType, reinterpret_cast<LONG_PTR>(&types));
    // 2 is the Windows number for bitmaps and 16 the one for version blocks. Any further type,
    // even a named one, would lengthen the list and fail here.
    EXPECT_EQ(types, (std::vector<std::uintptr_t>{2, 16}));

    std::vector<std::uint32_t> expected;
    for (const auto& [id, entry] : Catalogue)
        expected.push_back(id);
    EXPECT_EQ(host::bitmapIds(module), expected);
    for (std::uint32_t id : expected)
        EXPECT_EQ(languagesOf(handle(), 2, id), std::vector<WORD>{1033}) << "bitmap " << id;

    // The arguments are name, then type: block 1 of type 16. The languagesOf helper takes them the
    // other way round.
    EXPECT_NE(FindResourceA(handle(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16)), nullptr);
    EXPECT_EQ(languagesOf(handle(), 16, 1), std::vector<WORD>{1033});
}

TEST_F(Resources, EveryBitmapHasTheCatalogueFormat)
{
    for (const auto& [id, entry] : Catalogue) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        const host::Bitmap bitmap = host::loadBitmap(module, id);
        EXPECT_EQ(bitmap.data.size(), entry.bytes);
        EXPECT_EQ(bitmap.width, entry.width);
        EXPECT_EQ(bitmap.height, entry.height);
        // Stops the test here, because the copy below would read past the end of shorter data.
        ASSERT_GE(bitmap.data.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        std::memcpy(&header, bitmap.data.data(), sizeof header);
        // Rows of 8-bit pixels are padded to a multiple of four bytes: a width of 95 gives 96, and
        // 292 stays 292.
        const DWORD stride = (static_cast<DWORD>(entry.width) + 3) / 4 * 4;
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_GT(header.biHeight, 0) << "rows stored bottom-up";
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 8);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(header.biSizeImage, stride * entry.height);
        EXPECT_EQ(header.biXPelsPerMeter, entry.pixelsPerMetre);
        EXPECT_EQ(header.biYPelsPerMeter, entry.pixelsPerMetre);
        EXPECT_EQ(header.biClrUsed, 256u);
        EXPECT_EQ(header.biClrImportant, 256u);
        EXPECT_EQ(bitmap.palette.size(), 256u);
        // Checks the table against itself: 40 bytes of header, 256 palette entries of 4 bytes,
        // then the rows. For bitmap 1000 that is 40 + 1024 + 96 * 11 = 2120.
        EXPECT_EQ(entry.bytes, 40 + 1024 + stride * entry.height);
    }
}

}  // namespace
