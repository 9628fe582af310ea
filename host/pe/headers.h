// The headers of a 32-bit Windows DLL, read once from the start of its file: what
// the host needs of the optional header, the data directories it reads, and the
// sections with their places in the image and in the file. Reading them checks
// the layout too, so that whoever maps the file (the Windows loader or the host's
// own mapper) is given only a file whose sections can be placed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

struct DataDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

struct SectionHeader {
    int number;                   // 1-based place in the section table
    std::string name;             // as printable text
    std::uint32_t rva;            // where the section starts in the image
    std::uint32_t size;           // bytes it occupies there: its virtual size, else its raw size
    std::uint32_t fileOffset;     // where its data lies in the file
    std::uint32_t fileSize;       // and how many bytes of it
    std::uint32_t characteristics;

    bool code() const;
    bool writable() const;
    // Whether the loader lets the section's pages be read: readable or writable
    // ones can be, a section marked only executable, or nothing, cannot.
    bool readable() const;
};

struct PeHeaders {
    std::uint32_t imageBase;      // the preferred base
    std::uint32_t imageSize;
    std::uint32_t headersSize;    // bytes of the file that hold the headers
    std::uint32_t entryPoint;     // offset of the entry routine; 0 for none
    DataDirectory exports, imports, resources, relocations;
    std::vector<SectionHeader> sections;  // those that occupy any bytes, in table order
};

// Reads the headers of the DLL whose whole file is `file`. A file that is no
// 32-bit x86 Windows DLL, or whose sections cannot be placed, is a ModuleError
// whose text says why (without the file's name), e.g. "no MZ header".
PeHeaders readHeaders(std::span<const std::uint8_t> file);

}  // namespace host
