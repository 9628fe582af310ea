#include "host/pe/relocations.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

constexpr std::uint32_t MaxRelocationBytes = 1u << 24;

template <class T>
T read(const ImageView& image, std::uint32_t rva, const char* what)
{
    if (!image.contains(image.base() + rva, sizeof(T)))
        throw ModuleError(std::string(what) + " lies outside the module's image");
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(image.base() + rva)), sizeof value);
    return value;
}

const Section* sectionAt(const ImageView& image, std::uint32_t address, std::uint32_t length)
{
    for (const Section& section : image.sections()) {
        if (address >= section.start && length <= section.size && address - section.start <= section.size - length)
            return &section;
    }
    return nullptr;
}

}  // namespace

std::vector<std::uint32_t> relocatedWords(const ImageView& image)
{
    const auto dos = read<IMAGE_DOS_HEADER>(image, 0, "the DOS header");
    const auto nt = read<IMAGE_NT_HEADERS32>(image, static_cast<std::uint32_t>(dos.e_lfanew), "the PE header");
    std::vector<std::uint32_t> words;
    if (nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_BASERELOC)
        return words;
    const IMAGE_DATA_DIRECTORY where = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    if (where.VirtualAddress == 0 || where.Size == 0)
        return words;
    if (where.Size > MaxRelocationBytes)
        throw ModuleError("the relocation table is implausibly large");
    image.checkData(image.base() + where.VirtualAddress, where.Size, Access::ReadOnly, "the relocation table");

    std::uint32_t offset = 0;
    while (where.Size - offset >= sizeof(IMAGE_BASE_RELOCATION)) {
        const auto block = read<IMAGE_BASE_RELOCATION>(image, where.VirtualAddress + offset, "a relocation block");
        if (block.SizeOfBlock < sizeof block || block.SizeOfBlock > where.Size - offset)
            throw ModuleError("a relocation block has an impossible size");
        const std::uint32_t entries = (block.SizeOfBlock - sizeof block) / 2;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const auto entry = read<std::uint16_t>(image, where.VirtualAddress + offset + sizeof block + 2 * i,
                                                   "a relocation entry");
            if ((entry >> 12) == IMAGE_REL_BASED_HIGHLOW)
                words.push_back(block.VirtualAddress + (entry & 0xfffu));
        }
        offset += block.SizeOfBlock;
    }
    return words;
}

std::vector<std::uint32_t> dataNamedByCode(const ImageView& image)
{
    std::vector<std::uint32_t> named;
    for (const std::uint32_t rva : relocatedWords(image)) {
        const Section* site = sectionAt(image, image.base() + rva, 4);
        if (site == nullptr || !site->code)
            continue;
        const auto address = read<std::uint32_t>(image, rva, "a relocated word");
        const Section* target = sectionAt(image, address, 1);
        if (target != nullptr && !target->code)
            named.push_back(address);
    }
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    return named;
}

}  // namespace host
