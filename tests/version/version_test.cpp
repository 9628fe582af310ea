// The version block as Windows' own version functions read it from the shipped file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/gau_path.h"

namespace {

// Reads the version resource out of the built gauge file and checks its numeric fields, its
// language table and its strings. SetUp loads the whole block into memory afresh for each test,
// and query then looks up entries in it by path. A failed assertion in SetUp keeps the test body
// from running, so query never works on a block that did not load.
class VersionBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = testing_support::gauPath();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version block in " << path;
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    }

    // The result points into block, so it is valid only while block is neither resized nor
    // destroyed. A missing entry gives nullptr and leaves length untouched. T is not checked
    // against the entry; the caller must pick the type that fits the key.
    template <class T>
    const T* query(const char* key, UINT* length = nullptr)
    {
        void* value = nullptr;
        UINT got = 0;
        if (!VerQueryValueA(block.data(), key, &value, &got))
            return nullptr;
        if (length != nullptr)
            *length = got;
        return static_cast<const T*>(value);
    }

    std::vector<char> block;
};

TEST_F(VersionBlock, FixedFileInfo)
{
    const auto* fixed = query<VS_FIXEDFILEINFO>("\\");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x00010004u);
    EXPECT_EQ(fixed->dwFileType, 1u);  // an application, as the block has always said
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);
}

TEST_F(VersionBlock, StringsAndTranslation)
{
    UINT length = 0;
    const auto* translation = query<WORD>("\\VarFileInfo\\Translation", &length);
    ASSERT_NE(translation, nullptr);
    // Four bytes are exactly one pair of WORDs, language and code page, so both reads below stay
    // inside the entry.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);

    const std::pair<const char*, const char*> strings[] = {
        {"FileDescription", "Quellar Gauge"},
        {"FileVersion", "1.2.0"},
        {"ProductName", "Quellar_HSI Gauge"},
        {"ProductVersion", "1.2.0"},
    };
    for (const auto& [key, expected] : strings) {
        // The table name is the translation pair written in hex, 0409 then 04b0; if the pair
        // changes, this path must follow.
        const std::string path = std::string("\\StringFileInfo\\040904b0\\") + key;
        const char* value = query<char>(path.c_str());
        ASSERT_NE(value, nullptr) << key;
        EXPECT_STREQ(value, expected) << key;
    }
    // The lookup must fail here: the block is expected to carry no company name.
    EXPECT_EQ(query<char>("\\StringFileInfo\\040904b0\\CompanyName"), nullptr);
}

}  // namespace
