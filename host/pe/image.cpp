/*
 * Answers whether an address range may be used, and as what. The private within does the range
 * arithmetic; contains applies it to the readable ranges and sectionOf to the sections.
 * dataProblem and codeProblem combine the two into a message or nothing, and checkData and
 * checkCode turn that message into a ModuleError. readBytes needs only contains, so it can also
 * read bytes that belong to no section.
 */
#include "host/pe/image.h"

#include <cstring>

#include "host/pe/text.h"

namespace host {

namespace {

// Tests a half-open range by subtraction, so no sum can wrap. The length is compared before it is
// subtracted, or that difference could wrap. For 0x1000 to 0x2000 and 16 bytes, 0x1ff0 is the last
// address that passes.
bool within(std::uint32_t address, std::uint32_t length, std::uint32_t first, std::uint32_t end)
{
    return address >= first && length <= end - first && address - first <= end - first - length;
}

}  // namespace

ImageView::ImageView(std::uint32_t base, std::uint32_t size, std::vector<Section> sections, Ranges readable)
    : base_(base), size_(size), sections_(std::move(sections)), readable_(std::move(readable))
{
}

bool ImageView::contains(std::uint32_t address, std::uint32_t length) const
{
    if (!(address >= base_ && length <= size_ && address - base_ <= size_ - length))
        return false;
    // One range must hold all the bytes; a record that spans two adjoining ranges is refused.
    for (const auto& [first, end] : readable_) {
        if (within(address, length, first, end))
            return true;
    }
    return false;
}

const Section* ImageView::sectionOf(std::uint32_t address, std::uint32_t length) const
{
    for (const Section& section : sections_) {
        if (within(address, length, section.start, section.start + section.size))
            return &section;
    }
    return nullptr;
}

std::optional<std::string> ImageView::dataProblem(std::uint32_t address, std::uint32_t length, Access access) const
{
    // The tests run from general to specific, and the first that fails gives the message.
    if (address == 0)
        return "is null";
    if (!contains(address, length))
        return "points outside the module's image (" + hex(address) + ")";
    const Section* section = sectionOf(address, length);
    if (section == nullptr)
        return "names a " + std::to_string(length) + "-byte record that does not lie within one section (" +
               hex(address) + ")";
    if (section->code)
        return "points into code (" + section->name + ") where a record belongs";
    if (access == Access::Writable && !section->writable)
        return "points into read-only data (" + section->name + ") where the host must write";
    return std::nullopt;
}

std::optional<std::string> ImageView::codeProblem(std::uint32_t address) const
{
    if (address == 0)
        return "is null";
    // Only the routine's first byte is checked, since its length is not known here.
    if (!contains(address, 1))
        return "points outside the module's image (" + hex(address) + ")";
    const Section* section = sectionOf(address, 1);
    if (section == nullptr || !section->code)
        return "does not point into the module's code (" + hex(address) + ")";
    return std::nullopt;
}

Reading<std::string> ImageView::text(const char* pointer, std::size_t limit) const
{
    const std::uint32_t start = address(pointer);
    if (auto problem = dataProblem(start, 1, Access::ReadOnly))
        return {{}, *problem};
    const Section* section = sectionOf(start, 1);
    const std::size_t room = section->start + section->size - start;
    // Looks one character past the limit to tell a text of exactly that length from a longer one:
    // with a limit of 255, a result of 256 means too long. It never scans beyond the section.
    const std::size_t length = strnlen(pointer, room < limit + 1 ? room : limit + 1);
    // Having used up the room means no zero was found in it, so this is tested before the limit.
    if (length == room)
        return {{}, "runs to the end of its section without a terminating zero"};
    if (length > limit)
        return {{}, "is longer than " + std::to_string(limit) + " characters"};
    return {std::string(pointer, length), {}};
}

std::uint32_t ImageView::checkData(std::uint32_t address, std::uint32_t length, Access access,
                                   const std::string& what) const
{
    if (auto problem = dataProblem(address, length, access))
        throw ModuleError(what + " " + *problem);
    return address;
}

std::uint32_t ImageView::checkCode(std::uint32_t address, const std::string& what) const
{
    if (auto problem = codeProblem(address))
        throw ModuleError(what + " " + *problem);
    return address;
}

void ImageView::readBytes(std::uint32_t rva, void* into, std::uint32_t length, const std::string& what) const
{
    // An offset so large that the sum wraps gives an address below the base, which contains
    // refuses.
    if (!contains(base_ + rva, length))
        throw ModuleError(what + " lies outside the module's image (offset " + hex(rva) + ")");
    std::memcpy(into, pointer(base_ + rva), length);
}

std::string ImageView::offsetText(const void* pointer) const
{
    return "+" + hex(rva(pointer));
}

}  // namespace host
