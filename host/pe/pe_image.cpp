/*
 * Builds a PeImage in one of two ways: by copying a file's headers and sections into memory the
 * host allocates, or by describing a mapping that the Windows loader has made. Either way an
 * ImageView is built first, from the section list and the readable ranges, and the export and
 * resource directories are then read through it. In the host's mapping the relocations are read
 * and applied before those directories; in the loader's they wait for the first request. A damaged
 * directory does not stop the construction, because its Reading keeps the reason.
 */
#include "host/pe/pe_image.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "host/pe/relocations.h"

namespace host {

namespace {

constexpr std::uint32_t PageSize = 4096;
// VirtualAlloc rounds a reservation's address down to a multiple of this, so a preferred base that
// is not one could not be had exactly.
constexpr std::uint32_t AllocationGranularity = 0x10000;

// Rounds up to whole pages: 1 and 4096 give 4096, 4097 gives 8192, and 0 stays 0.
std::uint32_t pageRound(std::uint32_t size)
{
    return static_cast<std::uint32_t>((std::uint64_t(size) + PageSize - 1) / PageSize * PageSize);
}

std::vector<Section> sectionsAt(std::uint32_t base, const PeHeaders& headers)
{
    std::vector<Section> sections;
    for (const SectionHeader& header : headers.sections)
        sections.push_back({header.name, base + header.rva, header.size, header.code(), header.writable()});
    return sections;
}

// The parts of the loader's mapping [base, base + size) that the process may read.
Ranges readableInMemory(std::uint32_t base, std::uint32_t size)
{
    // PAGE_NOACCESS and plain PAGE_EXECUTE are left out. PAGE_GUARD is a modifier bit on top of
    // these and is tested separately.
    constexpr DWORD Readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    Ranges ranges;
    std::uint32_t at = base;
    // Comparing the offset from the base, not the address, keeps the loop right where the image
    // ends at the top of the address space.
    while (at - base < size) {
        MEMORY_BASIC_INFORMATION region;
        // A failed query ends the walk; the rest of the image then counts as unreadable.
        if (VirtualQuery(ImageView::pointer(at), &region, sizeof region) == 0 || region.RegionSize == 0)
            break;
        // RegionSize counts from the region's own base, and the region may run on past the image,
        // so the end is cut to the image's.
        std::uint32_t end = ImageView::address(region.BaseAddress) + static_cast<std::uint32_t>(region.RegionSize);
        if (end - base > size)
            end = base + size;
        if (region.State == MEM_COMMIT && (region.Protect & Readable) != 0 && (region.Protect & PAGE_GUARD) == 0) {
            // Neighbouring regions that differ only in protection become one range: [0x10000000,
            // 0x10001000) and [0x10001000, 0x10005000) give [0x10000000, 0x10005000).
            if (!ranges.empty() && ranges.back().second == at)
                ranges.back().second = end;
            else
                ranges.emplace_back(at, end);
        }
        at = end;
    }
    return ranges;
}

// What the loader would let be read of an image with these headers: all of it
// but the pages of sections whose headers deny reading.
Ranges readableByHeaders(std::uint32_t base, const PeHeaders& headers)
{
    // Offsets from the image base, in whole pages because protection applies to pages.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> closed;
    for (const SectionHeader& section : headers.sections) {
        if (!section.readable())
            closed.emplace_back(section.rva, std::min(section.rva + pageRound(section.size), headers.imageSize));
    }
    // In ascending order, one pass is enough to find the gaps between closed parts.
    std::sort(closed.begin(), closed.end());
    Ranges ranges;
    std::uint32_t from = 0;
    // With an image of 0x5000 bytes and [0x2000, 0x3000) closed, the result is [0, 0x2000) and
    // [0x3000, 0x5000), each plus the base.
    for (const auto& [first, end] : closed) {
        if (first > from)
            ranges.emplace_back(base + from, base + first);
        // Closed parts may overlap or nest, so the position must not move back to the end of a
        // shorter one.
        from = std::max(from, end);
    }
    if (from < headers.imageSize)
        ranges.emplace_back(base + from, base + headers.imageSize);
    return ranges;
}

// Memory for the image: at its preferred base where that is free, else anywhere.
void* allocateImage(const PeHeaders& headers)
{
    const SIZE_T size = pageRound(headers.imageSize);
    void* memory = nullptr;
    if (headers.imageBase % AllocationGranularity == 0)
        memory = VirtualAlloc(const_cast<void*>(ImageView::pointer(headers.imageBase)), size,
                              MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    // An occupied base makes the first call return null. The second lets the system choose the
    // address, and mapFile finds the difference by comparing bases.
    if (memory == nullptr)
        memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr)
        throw ModuleError("cannot allocate " + std::to_string(size) + " bytes for the module's image");
    return memory;
}

}  // namespace

// MEM_RELEASE requires a size of 0 and frees the whole reservation, so the pointer must be the one
// VirtualAlloc returned.
void PeImage::Release::operator()(void* memory) const
{
    VirtualFree(memory, 0, MEM_RELEASE);
}

PeImage::PeImage(PeHeaders headers, ImageView view) : headers_(std::move(headers)), view_(std::move(view)) {}

// Each section's rva and size must lie within imageSize, since the copies write straight to those
// offsets.
PeImage PeImage::mapFile(std::span<const std::uint8_t> file, PeHeaders headers)
{
    // Owned from the start, so an exception further down still frees the memory.
    std::unique_ptr<void, Release> memory(allocateImage(headers));
    auto* bytes = static_cast<std::uint8_t*>(memory.get());
    // The headers' pages come from the start of the file, as the loader maps them.
    const std::size_t headerBytes =
        std::min<std::size_t>({file.size(), std::max(pageRound(headers.headersSize), PageSize), headers.imageSize});
    // Headers of 0x400 bytes still copy a full page of 4096 where the file and the image are that
    // long.
    std::memcpy(bytes, file.data(), headerBytes);
    for (const SectionHeader& section : headers.sections) {
        if (section.fileOffset >= file.size())
            continue;
        // The shortest length wins. A section of 0x1800 bytes with 0x1000 in the file gets 0x1000
        // copied, and its last 0x800 stay zero, as VirtualAlloc delivers them.
        const std::size_t length =
            std::min<std::size_t>({section.fileSize, section.size, file.size() - section.fileOffset});
        std::memcpy(bytes + section.rva, file.data() + section.fileOffset, length);
    }

    const std::uint32_t base = ImageView::address(bytes);
    // The view takes what it needs from the headers before the next line moves them away; after
    // that only image.headers_ may be used.
    ImageView view(base, headers.imageSize, sectionsAt(base, headers), readableByHeaders(base, headers));
    PeImage image(std::move(headers), std::move(view));
    image.memory_ = std::move(memory);
    // Away from its preferred base every absolute address moves with the image. A
    // damaged table leaves the sites after the damage as they are, and is reported.
    const std::uint32_t delta = base - image.headers_.imageBase;
    // Passing true for a moved image makes the reader check every site against the image's bounds,
    // which the writes below rely on.
    image.relocations_ = image.readRelocations(delta != 0);
    // The difference wraps modulo 2^32, so a move downwards works too: from 0x10000000 to
    // 0x00400000 it is 0xF0400000, and the word 0x10001234 becomes 0x00401234.
    if (delta != 0) {
        for (const std::uint32_t site : image.relocations_->value) {
            std::uint32_t word;
            std::memcpy(&word, bytes + site, 4);
            word += delta;
            std::memcpy(bytes + site, &word, 4);
        }
    }
    image.readDirectories();
    return image;
}

// No memory is owned here, so the module must stay loaded as long as the image is used. The
// readable ranges are those of the page protections at the time of this call.
PeImage PeImage::loadedAt(const void* base, PeHeaders headers)
{
    const std::uint32_t address = ImageView::address(base);
    ImageView view(address, headers.imageSize, sectionsAt(address, headers),
                   readableInMemory(address, headers.imageSize));
    PeImage image(std::move(headers), std::move(view));
    image.readDirectories();
    return image;
}

const Reading<std::vector<std::uint32_t>>& PeImage::relocations() const
{
    // Already set for an image from mapFile, so only the loader's image is read here.
    if (!relocations_)
        relocations_ = readRelocations(false);  // the loader has applied them
    return *relocations_;
}

Reading<std::vector<std::uint32_t>> PeImage::readRelocations(bool moved) const
{
    return readingOf<std::vector<std::uint32_t>>(
        [&](std::vector<std::uint32_t>& sites) { host::readRelocations(view_, headers_.relocations, moved, sites); });
}

// Each directory has its own Reading, so damaged exports leave the resources usable, and the
// reverse.
void PeImage::readDirectories()
{
    exports_ = readingOf<ExportDirectory>(
        [&](ExportDirectory& directory) { readExports(view_, headers_.exports, directory); });
    resources_ = readingOf<std::vector<ResourceEntry>>(
        [&](std::vector<ResourceEntry>& entries) { readResources(view_, headers_.resources, entries); });
}

// The span points into the image itself and is valid only while that memory stays mapped.
std::optional<std::span<const std::uint8_t>> PeImage::resourceBytes(std::uint32_t type, std::uint32_t id) const
{
    const ResourceEntry* found = findResource(resources_.get(), type, id);
    if (found == nullptr)
        return std::nullopt;
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(ImageView::pointer(found->address)),
                                         found->size);
}

}  // namespace host
