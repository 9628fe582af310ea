#include "host/pe/relocations.h"

#include <windows.h>

#include <algorithm>

namespace host {

namespace {

constexpr std::uint32_t MaxRelocationBytes = 1u << 24;

}  // namespace

void readRelocations(const ImageView& image, DataDirectory where, std::vector<std::uint32_t>& sites)
{
    if (where.rva == 0 || where.size == 0)
        return;
    if (where.size > MaxRelocationBytes)
        throw ModuleError("the relocation table is implausibly large");
    image.checkData(image.base() + where.rva, where.size, Access::ReadOnly, "the relocation table");

    std::uint32_t offset = 0;
    while (where.size - offset >= sizeof(IMAGE_BASE_RELOCATION)) {
        const auto block = image.read<IMAGE_BASE_RELOCATION>(where.rva + offset, "a relocation block");
        if (block.SizeOfBlock < sizeof block || block.SizeOfBlock > where.size - offset)
            throw ModuleError("a relocation block has an impossible size");
        const std::uint32_t entries = (block.SizeOfBlock - sizeof block) / 2;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const auto entry = image.read<std::uint16_t>(where.rva + offset + sizeof block + 2 * i, "a relocation entry");
            if ((entry >> 12) == IMAGE_REL_BASED_HIGHLOW)
                sites.push_back(block.VirtualAddress + (entry & 0xfffu));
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
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
    });
}

}  // namespace host
