#include "host/pe/image.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace host {

namespace {

std::string hex(std::uint32_t value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// The parts of [base, base + size) that the process may read, as merged ranges.
std::vector<std::pair<std::uint32_t, std::uint32_t>> readableRanges(const unsigned char* base, std::uint32_t size)
{
    constexpr DWORD Readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    const unsigned char* at = base;
    while (at < base + size) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(at, &region, sizeof region) == 0 || region.RegionSize == 0)
            break;
        const auto* end = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize;
        if (end > base + size)
            end = base + size;
        if (region.State == MEM_COMMIT && (region.Protect & Readable) != 0 && (region.Protect & PAGE_GUARD) == 0) {
            const std::uint32_t first = ImageView::address(at);
            const std::uint32_t last = ImageView::address(end);
            if (!ranges.empty() && ranges.back().second == first)
                ranges.back().second = last;
            else
                ranges.emplace_back(first, last);
        }
        at = end;
    }
    if (ranges.empty())
        ranges.emplace_back(0, 0);  // nothing readable: an empty range keeps every read out
    return ranges;
}

}  // namespace

ImageView::ImageView(std::uint32_t base, std::uint32_t size, std::vector<Section> sections,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>> readable)
    : base_(base), size_(size), sections_(std::move(sections)), readable_(std::move(readable))
{
}

bool ImageView::contains(std::uint32_t address, std::uint32_t length) const
{
    if (!(address >= base_ && length <= size_ && address - base_ <= size_ - length))
        return false;
    if (readable_.empty())
        return true;
    // A section's header may deny reading (a damaged module): such pages are not "in" the image.
    for (const auto& [first, end] : readable_) {
        if (address >= first && length <= end - first && address - first <= end - first - length)
            return true;
    }
    return false;
}

const Section* ImageView::sectionOf(std::uint32_t address, std::uint32_t length) const
{
    for (const Section& section : sections_) {
        if (address >= section.start && length <= section.size && address - section.start <= section.size - length)
            return &section;
    }
    return nullptr;
}

std::uint32_t ImageView::checkData(std::uint32_t address, std::uint32_t length, Access access,
                                   const std::string& what) const
{
    if (address == 0)
        throw ModuleError(what + " is null");
    if (!contains(address, length))
        throw ModuleError(what + " points outside the module's image (" + hex(address) + ")");
    const Section* section = sectionOf(address, length);
    if (section == nullptr)
        throw ModuleError(what + " names a " + std::to_string(length) + "-byte record that does not lie within one section (" +
                          hex(address) + ")");
    if (section->code)
        throw ModuleError(what + " points into code (" + section->name + ") where a record belongs");
    if (access == Access::Writable && !section->writable)
        throw ModuleError(what + " points into read-only data (" + section->name + ") where the host must write");
    return address;
}

std::uint32_t ImageView::checkCode(std::uint32_t address, const std::string& what) const
{
    if (address == 0)
        throw ModuleError(what + " is null");
    if (!contains(address, 1))
        throw ModuleError(what + " points outside the module's image (" + hex(address) + ")");
    const Section* section = sectionOf(address, 1);
    if (section == nullptr || !section->code)
        throw ModuleError(what + " does not point into the module's code (" + hex(address) + ")");
    return address;
}

std::string ImageView::text(const char* pointer, std::size_t limit, const std::string& what) const
{
    const std::uint32_t start = checkData(address(pointer), 1, Access::ReadOnly, what);
    const Section* section = sectionOf(start, 1);
    const std::size_t room = section->start + section->size - start;
    const std::size_t length = strnlen(pointer, room < limit + 1 ? room : limit + 1);
    if (length == room)
        throw ModuleError(what + " runs to the end of its section without a terminating zero");
    if (length > limit)
        throw ModuleError(what + " is longer than " + std::to_string(limit) + " characters");
    return std::string(pointer, length);
}

ImageView mapView(const void* base)
{
    const auto* bytes = static_cast<const unsigned char*>(base);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > 0x10000)
        throw ModuleError("the mapped module has no valid DOS header");
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        throw ModuleError("the mapped module has no 32-bit PE header");
    const std::uint32_t imageSize = nt->OptionalHeader.SizeOfImage;
    const auto* table = IMAGE_FIRST_SECTION(nt);
    std::vector<Section> sections;
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& header = table[i];
        char name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
        std::memcpy(name, header.Name, IMAGE_SIZEOF_SHORT_NAME);
        std::uint32_t size = header.Misc.VirtualSize != 0 ? header.Misc.VirtualSize : header.SizeOfRawData;
        if (header.VirtualAddress >= imageSize)
            continue;
        if (size > imageSize - header.VirtualAddress)
            size = imageSize - header.VirtualAddress;
        sections.push_back({name, ImageView::address(bytes) + header.VirtualAddress, size,
                            (header.Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0,
                            (header.Characteristics & IMAGE_SCN_MEM_WRITE) != 0});
    }
    return ImageView(ImageView::address(bytes), imageSize, std::move(sections), readableRanges(bytes, imageSize));
}

std::string ImageView::offsetText(const void* pointer) const
{
    char text[16];
    std::snprintf(text, sizeof text, "+0x%x", static_cast<unsigned>(rva(pointer)));
    return text;
}

}  // namespace host
