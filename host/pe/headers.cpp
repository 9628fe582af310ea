/*
 * Parses a DLL's headers from its raw bytes into a PeHeaders and refuses files whose sections
 * could not be placed. readHeaders goes from the DOS header to the NT headers and then the section
 * table, and bounds each step by the file's size before it copies from there. The sections
 * gathered on the way go to checkLayout, which compares them with the image, the file and each
 * other. The result is returned only after that, so a caller never sees a layout that failed; the
 * first problem found is thrown as a ModuleError.
 */
#include "host/pe/headers.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

#include "host/files/errors.h"
#include "host/pe/text.h"

namespace host {

namespace {

constexpr std::size_t HeaderSpan = 4096;      // the NT headers lie within the file's first 4 KiB
constexpr std::uint32_t PageSize = 4096;
constexpr std::uint32_t MaxSections = 96;
constexpr std::uint32_t MaxImageSize = 1u << 28;
// A file cut short within its last 512-byte sector still loads (the Windows loader
// counts the file in whole sectors); one cut shorter is refused.
constexpr std::uint64_t Sector = 512;

std::string sectionName(const SectionHeader& section)
{
    return "section " + std::to_string(section.number) + " (" + section.name + ")";
}

// Sections must each start on a page of their own beyond the headers' page, lie
// within the image, have their data within the file, and not overlap.
void checkLayout(const PeHeaders& headers, std::uint64_t fileSize)
{
    // Rounds up to whole sectors: a file of 1000 bytes counts as 1024, so section data that ends
    // at 1024 is accepted.
    const std::uint64_t fileEnd = (fileSize + Sector - 1) / Sector * Sector;
    for (std::size_t i = 0; i < headers.sections.size(); ++i) {
        const SectionHeader& section = headers.sections[i];
        const std::string name = sectionName(section);
        // The sum is taken in 64 bits, since a start and a size near 4 GiB would wrap in 32 and
        // slip past the image test.
        const std::uint64_t end = std::uint64_t(section.rva) + section.size;
        if (section.rva % PageSize != 0)
            throw ModuleError(name + " starts at " + hex(section.rva) + ", not at the start of a 4 KiB page");
        // Zero is a multiple of the page size and passes the test above, so it needs one of its
        // own.
        if (section.rva == 0)
            throw ModuleError(name + " starts at 0x0, in the page that holds the headers");
        if (end > headers.imageSize)
            throw ModuleError(name + " ends at " + hex(end) + ", beyond the image's " + hex(headers.imageSize) +
                              " bytes");
        // A section without file data, such as one of zeroed variables, has no place in the file
        // to check.
        if (section.fileSize != 0 && std::uint64_t(section.fileOffset) + section.fileSize > fileEnd)
            throw ModuleError("the file ends at " + hex(fileSize) + ", before the data of " + name + " (" +
                              hex(section.fileOffset) + " + " + hex(section.fileSize) + ")");
        // Compares each pair once. The ranges are half-open, so a section of 0x1000 bytes at
        // 0x1000 may be followed by one at 0x2000; with 0x1800 bytes it would end at 0x2800 and
        // overlap. As starts are page-aligned, sections that pass share no page either.
        for (std::size_t j = 0; j < i; ++j) {
            const SectionHeader& other = headers.sections[j];
            if (section.rva < std::uint64_t(other.rva) + other.size && other.rva < end)
                throw ModuleError(name + " overlaps " + sectionName(other));
        }
    }
}

}  // namespace

bool SectionHeader::code() const
{
    // Goes by the right to execute, not by the flag that says a section contains code.
    return (characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
}

bool SectionHeader::writable() const
{
    return (characteristics & IMAGE_SCN_MEM_WRITE) != 0;
}

bool SectionHeader::readable() const
{
    // Write alone is enough, because an x86 page that can be written can also be read.
    return (characteristics & (IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE)) != 0;
}

PeHeaders readHeaders(std::span<const std::uint8_t> file)
{
    if (file.size() < sizeof(IMAGE_DOS_HEADER))
        throw ModuleError("the file is too short");
    IMAGE_DOS_HEADER dos;
    // Copied out rather than cast in place, as the file's bytes promise no alignment.
    std::memcpy(&dos, file.data(), sizeof dos);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE)
        throw ModuleError("no MZ header");
    const std::size_t span = file.size() < HeaderSpan ? file.size() : HeaderSpan;
    // The offset is signed, so it must be known to be positive before the cast. The 248 bytes of
    // NT headers must fit too, which makes 3848 the largest offset accepted.
    if (dos.e_lfanew <= 0 || static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > span)
        throw ModuleError("the PE header lies outside the first 4 KiB");
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, file.data() + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE)
        throw ModuleError("no PE signature");
    if (nt.FileHeader.Machine != IMAGE_FILE_MACHINE_I386 || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        throw ModuleError("it is not built for 32-bit x86");
    if ((nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0)
        throw ModuleError("it is a program, not a library");

    const IMAGE_OPTIONAL_HEADER32& optional = nt.OptionalHeader;
    // Clamped to the 16 entries the structure holds, so that a larger declared count cannot index
    // past the array.
    const std::uint32_t directories =
        optional.NumberOfRvaAndSizes < IMAGE_NUMBEROF_DIRECTORY_ENTRIES ? optional.NumberOfRvaAndSizes
                                                                         : IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    // The fixed part takes 96 bytes and each directory 8: all 16 need 224 bytes, three need 120.
    const std::size_t optionalNeeded =
        offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) + directories * sizeof(IMAGE_DATA_DIRECTORY);
    if (nt.FileHeader.SizeOfOptionalHeader < optionalNeeded)
        throw ModuleError("its optional header is " + std::to_string(nt.FileHeader.SizeOfOptionalHeader) +
                          " bytes, shorter than the " + std::to_string(optionalNeeded) + " that its " +
                          std::to_string(directories) + " data directories need");
    if (optional.SectionAlignment % PageSize != 0)
        throw ModuleError("its section alignment (" + hex(optional.SectionAlignment) +
                          ") is not a whole number of 4 KiB pages");
    // Bounds the loop below and the pairwise comparison in checkLayout.
    if (nt.FileHeader.NumberOfSections > MaxSections)
        throw ModuleError("it declares " + std::to_string(nt.FileHeader.NumberOfSections) + " sections, more than " +
                          std::to_string(MaxSections));
    // The table follows the optional header's declared size, not the structure's. With the NT
    // headers at 0x80 and 224 bytes declared, it starts at 128 + 24 + 224 = 376.
    const std::size_t tableAt =
        dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    const std::size_t tableEnd = tableAt + nt.FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER);
    if (tableEnd > file.size())
        throw ModuleError("its section table runs past the end of the file");
    if (optional.SizeOfImage > MaxImageSize)
        throw ModuleError("its image size (" + hex(optional.SizeOfImage) + ") is implausibly large");
    if (optional.SizeOfImage < tableEnd)
        throw ModuleError("its image size (" + hex(optional.SizeOfImage) + ") does not hold its headers");

    PeHeaders headers{};
    headers.imageBase = optional.ImageBase;
    headers.imageSize = optional.SizeOfImage;
    headers.headersSize = optional.SizeOfHeaders;
    headers.entryPoint = optional.AddressOfEntryPoint;
    // A directory beyond the declared count comes back as zeros, which readExports takes to mean
    // there is none.
    const auto directory = [&](unsigned index) {
        return index < directories
                   ? DataDirectory{optional.DataDirectory[index].VirtualAddress, optional.DataDirectory[index].Size}
                   : DataDirectory{};
    };
    headers.exports = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    headers.imports = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    headers.resources = directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
    headers.relocations = directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);

    for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER entry;
        std::memcpy(&entry, file.data() + tableAt + i * sizeof entry, sizeof entry);
        const std::uint32_t size = entry.Misc.VirtualSize != 0 ? entry.Misc.VirtualSize : entry.SizeOfRawData;
        // Skipped sections still count in the numbering, so a number in a message is the place in
        // the file's table.
        if (size == 0)
            continue;  // occupies nothing
        // A name that fills all 8 bytes has no terminating zero; the extra zeroed byte supplies
        // it.
        char name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
        std::memcpy(name, entry.Name, IMAGE_SIZEOF_SHORT_NAME);
        headers.sections.push_back({static_cast<int>(i + 1), printable(name), entry.VirtualAddress, size,
                                    entry.PointerToRawData, entry.SizeOfRawData, entry.Characteristics});
    }
    checkLayout(headers, file.size());
    return headers;
}

}  // namespace host
