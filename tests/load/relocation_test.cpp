// The module loaded away from its preferred base: with that range taken, the loader
// (or the host's own mapper) must place it elsewhere and apply its base relocations,
// and every pointer in its records must then name the record at its new place. The
// preferred range must be free when the program starts, so it holds nothing else.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "host/play/hosted_gauge.h"
#include "support/gau_path.h"
#include "support/record_words.h"

namespace {

using record_words::address;

struct FileImage {
    std::vector<unsigned char> bytes;
    IMAGE_NT_HEADERS32 nt;
    std::vector<IMAGE_SECTION_HEADER> sections;

    explicit FileImage(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
        IMAGE_DOS_HEADER dos;
        std::memcpy(&dos, bytes.data(), sizeof dos);
        std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
        sections.resize(nt.FileHeader.NumberOfSections);
        std::memcpy(sections.data(), bytes.data() + dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                         nt.FileHeader.SizeOfOptionalHeader,
                    sections.size() * sizeof(IMAGE_SECTION_HEADER));
    }
    const IMAGE_SECTION_HEADER& section(const char* name) const
    {
        for (const auto& s : sections) {
            if (std::strncmp(reinterpret_cast<const char*>(s.Name), name, IMAGE_SIZEOF_SHORT_NAME) == 0)
                return s;
        }
        throw std::runtime_error(std::string("no section ") + name);
    }
    std::uint32_t word(std::uint32_t rva) const
    {
        for (const auto& s : sections) {
            if (rva >= s.VirtualAddress && rva + 4 <= s.VirtualAddress + s.SizeOfRawData) {
                std::uint32_t value;
                std::memcpy(&value, bytes.data() + s.PointerToRawData + (rva - s.VirtualAddress), 4);
                return value;
            }
        }
        return 0;  // beyond the raw data: zero-filled
    }
    std::uint16_t half(std::uint32_t rva) const
    {
        return static_cast<std::uint16_t>(word(rva & ~3u) >> (rva & 2 ? 16 : 0));
    }
    // The sites of the 32-bit base relocations, as offsets from the image base.
    std::vector<std::uint32_t> relocations() const
    {
        std::vector<std::uint32_t> sites;
        const IMAGE_DATA_DIRECTORY directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
        for (std::uint32_t at = directory.VirtualAddress; at < directory.VirtualAddress + directory.Size;) {
            const std::uint32_t page = word(at), size = word(at + 4);
            if (size < 8)
                break;
            for (std::uint32_t entry = at + 8; entry < at + size; entry += 2) {
                const std::uint16_t item = half(entry);
                if (item >> 12 == IMAGE_REL_BASED_HIGHLOW)
                    sites.push_back(page + (item & 0xFFF));
            }
            at += size;
        }
        return sites;
    }
};

// Every word of the record section of `module`: moved at a relocation site by as
// far as the module lies from its preferred base, elsewhere as in the file; `skip`
// is the offset of a word the host has written itself (0 for none).
void expectRecordsMoved(const FileImage& file, const host::GaugeModule& module, std::uint32_t skip)
{
    const std::uint32_t base = module.image().base();
    const std::uint32_t delta = base - file.nt.OptionalHeader.ImageBase;
    const IMAGE_SECTION_HEADER& data = file.section(".data");
    std::vector<bool> relocated(data.Misc.VirtualSize / 4 + 1, false);
    std::size_t dataSites = 0;
    for (std::uint32_t site : file.relocations()) {
        if (site >= data.VirtualAddress && site < data.VirtualAddress + data.Misc.VirtualSize) {
            ASSERT_EQ(site % 4, 0u);
            relocated[(site - data.VirtualAddress) / 4] = true;
            ++dataSites;
        }
    }
    EXPECT_GT(dataSites, 50u);  // the chain alone holds more pointers than this
    for (std::uint32_t rva = data.VirtualAddress; rva + 4 <= data.VirtualAddress + data.Misc.VirtualSize; rva += 4) {
        if (rva == skip)
            continue;
        const std::uint32_t loaded = *record_words::pointer<std::uint32_t>(base + rva);
        const std::uint32_t inFile = file.word(rva);
        if (relocated[(rva - data.VirtualAddress) / 4])
            EXPECT_EQ(loaded, inFile + delta) << "relocated word at +0x" << std::hex << rva;
        else
            EXPECT_EQ(loaded, inFile) << "word at +0x" << std::hex << rva;
    }
}

class Relocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        taken = VirtualAlloc(record_words::pointer(preferred), file.nt.OptionalHeader.SizeOfImage, MEM_RESERVE, PAGE_NOACCESS);
        ASSERT_EQ(address(taken), preferred) << "could not reserve the preferred range";
    }
    void TearDown() override { VirtualFree(taken, 0, MEM_RELEASE); }

    const FileImage file{testing_support::gauPath()};
    const std::uint32_t preferred = file.nt.OptionalHeader.ImageBase;
    void* taken = nullptr;
};

// The host's own mapping, as check reads a module: relocated by the host's code.
TEST_F(Relocation, MappedAsDataElsewhereWithEveryRecordPointerMoved)
{
    const host::GaugeModule module(testing_support::gauPath(), host::LoadMode::MapOnly);
    ASSERT_NE(module.image().base(), preferred);
    EXPECT_EQ(module.handle(), nullptr);  // the Windows loader never saw it
    expectRecordsMoved(file, module, 0);
    EXPECT_NO_THROW(host::readRecords(module));
}

TEST_F(Relocation, LoadsElsewhereWithEveryRecordPointerMoved)
{
    host::HostedGauge hosted(testing_support::gauPath());  // reads and checks every record pointer
    const std::uint32_t base = hosted.module.image().base();
    ASSERT_NE(base, preferred);
    // The host has written its table into the service entry.
    expectRecordsMoved(file, hosted.module, address(&hosted.serviceImport().hostPointer) - base);

    // And the gauge runs there: its calls name records of the moved image.
    hosted.services.recording = true;
    hosted.install(0);
    hosted.query();
    ASSERT_EQ(hosted.services.calls.size(), 5u);
    const host::ImageView& image = hosted.module.image();
    const auto& calls = hosted.services.calls;
    const std::uint32_t background = address(hosted.records.chain[0].head);
    const std::uint32_t header = address(hosted.records.header);
    EXPECT_EQ(calls[0].arguments[0], background);                     // InstallChain
    EXPECT_TRUE(image.contains(calls[1].arguments[0], 28));           // BindVar: HeadingVar
    EXPECT_TRUE(image.contains(calls[2].arguments[0], 308));          // SetUpMouseAreas: the list
    EXPECT_EQ(calls[2].arguments[1], header);
    EXPECT_EQ(calls[3].arguments, (std::vector<std::uint32_t>{calls[2].arguments[0], header}));
    EXPECT_EQ(calls[4].arguments[0], background);                     // QueryChain, through the header
}

}  // namespace
