/*
 * Flattens the block-structured relocation table into a list of sites, and uses such a list to
 * find the data that code refers to. Both functions read through the ImageView; the first throws
 * on damage, while the second returns it as the problem of a Reading.
 */
#include "host/pe/relocations.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "host/pe/text.h"

namespace host {

namespace {

// 16 MiB, which bounds both the loop and the number of sites collected.
constexpr std::uint32_t MaxRelocationBytes = 1u << 24;

}  // namespace

void readRelocations(const ImageView& image, DataDirectory where, bool moved, std::vector<std::uint32_t>& sites)
{
    if (where.rva == 0 || where.size == 0)
        return;
    if (where.size > MaxRelocationBytes)
        throw ModuleError("the relocation table is implausibly large");
    image.checkData(image.base() + where.rva, where.size, Access::ReadOnly, "the relocation table");

    std::uint32_t offset = 0;
    // The offset never exceeds the size, so the subtraction cannot wrap. Trailing bytes too few
    // for a block header are ignored.
    while (where.size - offset >= sizeof(IMAGE_BASE_RELOCATION)) {
        const auto block = image.read<IMAGE_BASE_RELOCATION>(where.rva + offset, "a relocation block");
        // The lower bound also guarantees progress: a block of size 0 would repeat the loop
        // forever.
        if (block.SizeOfBlock < sizeof block || block.SizeOfBlock > where.size - offset)
            throw ModuleError("a relocation block has an impossible size");
        // A block of 12 bytes has an 8-byte header and so 2 entries.
        const std::uint32_t entries = (block.SizeOfBlock - sizeof block) / 2;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const auto entry = image.read<std::uint16_t>(where.rva + offset + sizeof block + 2 * i, "a relocation entry");
            const unsigned type = entry >> 12;
            // The top four bits are the type and the low twelve an offset in the block's page:
            // entry 0x3A10 in the block for 0x2000 is type 3 at 0x2A10.
            const std::uint32_t site = block.VirtualAddress + (entry & 0xfffu);
            // ABSOLUTE entries only pad a block. Other unsupported kinds matter only where the
            // image has moved.
            if (type == IMAGE_REL_BASED_ABSOLUTE || (type != IMAGE_REL_BASED_HIGHLOW && !moved))
                continue;
            if (type != IMAGE_REL_BASED_HIGHLOW)
                throw ModuleError("a relocation entry has type " + std::to_string(type) +
                                  ", which the host cannot apply to a moved image");
            // Written as a subtraction because site + 4 could wrap for a site near 2^32.
            if (moved && !(site < image.size() && image.size() - site >= 4))
                throw ModuleError("a relocation entry names offset " + hex(site) + ", outside the image");
            sites.push_back(site);
        }
        offset += block.SizeOfBlock;
    }
}

Reading<std::vector<std::uint32_t>> dataNamedByCode(const ImageView& image, const std::vector<std::uint32_t>& sites)
{
    return readingOf<std::vector<std::uint32_t>>([&](std::vector<std::uint32_t>& named) {
        for (const std::uint32_t rva : sites) {
            const Section* site = image.sectionOf(image.base() + rva, 4);
            if (site == nullptr || !site->code)
                continue;
            const auto address = image.read<std::uint32_t>(rva, "a relocated word");
            const Section* target = image.sectionOf(address, 1);
            if (target != nullptr && !target->code)
                named.push_back(address);
        }
        // unique removes only neighbouring duplicates, so the sort has to come first.
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
    });
}

}  // namespace host
