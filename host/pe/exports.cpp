/*
 * Turns an image's export directory into a list of entries, one for each address-table slot in
 * use. Names reach their slots through a separate table of ordinal indexes, so a first pass files
 * each name under its slot and a second joins slots with names. Bytes come only through
 * ImageView::read, so a bad offset ends in a ModuleError instead of a fault.
 */
#include "host/pe/exports.h"

#include <windows.h>

namespace host {

namespace {

constexpr std::uint32_t MaxExports = 65536;
constexpr std::size_t MaxExportName = 512;

std::string textAt(const ImageView& image, std::uint32_t rva, const std::string& what)
{
    std::string text;
    for (std::size_t i = 0;; ++i) {
        // Index 512 is still read, so 512 characters and their zero pass, and a 513th character
        // does not.
        if (i > MaxExportName)
            throw ModuleError(what + " is longer than " + std::to_string(MaxExportName) + " characters");
        const char c = image.read<char>(rva + static_cast<std::uint32_t>(i), what);
        if (c == 0)
            return text;
        text.push_back(c);
    }
}

}  // namespace

void readExports(const ImageView& image, DataDirectory where, ExportDirectory& result)
{
    if (where.rva == 0)
        return;
    const auto directory = image.read<IMAGE_EXPORT_DIRECTORY>(where.rva, "the export directory");
    result.present = true;
    result.moduleName = textAt(image, directory.Name, "the export directory's module name");
    result.ordinalBase = directory.Base;
    // These counts size the vector and drive both loops, so they are bounded before use.
    if (directory.NumberOfFunctions > MaxExports || directory.NumberOfNames > directory.NumberOfFunctions)
        throw ModuleError("the export directory's counts are implausible");

    std::vector<std::string> names(directory.NumberOfFunctions);
    for (std::uint32_t i = 0; i < directory.NumberOfNames; ++i) {
        const std::string what = "export name " + std::to_string(i);
        const auto nameRva = image.read<std::uint32_t>(directory.AddressOfNames + 4 * i, what);
        const auto index = image.read<std::uint16_t>(directory.AddressOfNameOrdinals + 2 * i, what + "'s ordinal");
        if (index >= directory.NumberOfFunctions)
            throw ModuleError(what + " names ordinal index " + std::to_string(index) + ", beyond the address table");
        // Where two names share a slot, the later one stays.
        names[index] = textAt(image, nameRva, what);
    }
    for (std::uint32_t i = 0; i < directory.NumberOfFunctions; ++i) {
        const auto rva = image.read<std::uint32_t>(directory.AddressOfFunctions + 4 * i,
                                                   "export address " + std::to_string(i));
        // An empty slot still uses up its ordinal: with base 5 and slot 1 empty, slots 0 and 2 get
        // 5 and 7.
        if (rva == 0)
            continue;
        const Section* section = image.sectionOf(image.base() + rva, 1);
        // The first test keeps the unsigned subtraction from wrapping below the directory's start.
        const bool forwarded = rva >= where.rva && rva - where.rva < where.size;
        result.entries.push_back({directory.Base + i, names[i], rva, section != nullptr && section->code, forwarded});
    }
}

}  // namespace host
