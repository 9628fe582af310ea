#include "host/pe/exports.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr std::uint32_t MaxExports = 65536;
constexpr std::size_t MaxExportName = 512;

// Reads a T at `rva`, which must lie inside the image with all its bytes.
template <class T>
T at(const ImageView& image, std::uint32_t rva, const std::string& what)
{
    if (!image.contains(image.base() + rva, sizeof(T))) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%x", static_cast<unsigned>(rva));
        throw ModuleError(what + " lies outside the module's image (offset " + offset + ")");
    }
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(image.base() + rva)), sizeof value);
    return value;
}

std::string textAt(const ImageView& image, std::uint32_t rva, const std::string& what)
{
    std::string text;
    for (std::size_t i = 0;; ++i) {
        if (i > MaxExportName)
            throw ModuleError(what + " is longer than " + std::to_string(MaxExportName) + " characters");
        const char c = at<char>(image, rva + static_cast<std::uint32_t>(i), what);
        if (c == 0)
            return text;
        text.push_back(c);
    }
}

}  // namespace

PeDirectories readDirectories(const ImageView& image)
{
    const auto dos = at<IMAGE_DOS_HEADER>(image, 0, "the DOS header");
    const auto nt = at<IMAGE_NT_HEADERS32>(image, static_cast<std::uint32_t>(dos.e_lfanew), "the PE header");
    const IMAGE_OPTIONAL_HEADER32& optional = nt.OptionalHeader;

    PeDirectories result{};
    result.entryPoint = optional.AddressOfEntryPoint;
    result.preferredBase = optional.ImageBase;
    if (optional.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT) {
        result.importRva = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
        result.importSize = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].Size;
    }
    if (optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT ||
        optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress == 0)
        return result;

    const IMAGE_DATA_DIRECTORY where = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto directory = at<IMAGE_EXPORT_DIRECTORY>(image, where.VirtualAddress, "the export directory");
    result.hasExports = true;
    result.moduleName = textAt(image, directory.Name, "the export directory's module name");
    result.ordinalBase = directory.Base;
    if (directory.NumberOfFunctions > MaxExports || directory.NumberOfNames > directory.NumberOfFunctions)
        throw ModuleError("the export directory's counts are implausible");

    std::vector<std::string> names(directory.NumberOfFunctions);
    for (std::uint32_t i = 0; i < directory.NumberOfNames; ++i) {
        const std::string what = "export name " + std::to_string(i);
        const auto nameRva = at<std::uint32_t>(image, directory.AddressOfNames + 4 * i, what);
        const auto index = at<std::uint16_t>(image, directory.AddressOfNameOrdinals + 2 * i, what + "'s ordinal");
        if (index >= directory.NumberOfFunctions)
            throw ModuleError(what + " names ordinal index " + std::to_string(index) + ", beyond the address table");
        names[index] = textAt(image, nameRva, what);
    }
    for (std::uint32_t i = 0; i < directory.NumberOfFunctions; ++i) {
        const auto rva = at<std::uint32_t>(image, directory.AddressOfFunctions + 4 * i, "export address " + std::to_string(i));
        if (rva == 0)
            continue;
        ExportEntry entry{directory.Base + i, names[i], rva, false, false};
        entry.forwarded = rva >= where.VirtualAddress && rva - where.VirtualAddress < where.Size;
        for (const Section& section : image.sections()) {
            const std::uint32_t address = image.base() + rva;
            if (address >= section.start && address - section.start < section.size)
                entry.code = section.code;
        }
        result.exports.push_back(entry);
    }
    return result;
}

}  // namespace host
