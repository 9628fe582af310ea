// A module's mapped image and the checks that every pointer the host follows
// must pass first: it lies inside the image, the whole record it names lies in
// one section, and that section is of the right sort (code for routines, data for
// records, writable data for records the host writes into).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/pe/module_error.h"

namespace host {

struct Section {
    std::string name;
    std::uint32_t start;  // address
    std::uint32_t size;   // bytes mapped
    bool code;
    bool writable;
};

enum class Access { ReadOnly, Writable };

class ImageView {
public:
    ImageView() = default;
    // The image mapped at `base`; its headers must have been checked to be in bounds.
    // `readable` lists the address ranges [first, second) that may be read; none
    // given means the whole image.
    ImageView(std::uint32_t base, std::uint32_t size, std::vector<Section> sections,
              std::vector<std::pair<std::uint32_t, std::uint32_t>> readable = {});

    std::uint32_t base() const { return base_; }
    std::uint32_t size() const { return size_; }
    const std::vector<Section>& sections() const { return sections_; }
    bool contains(std::uint32_t address, std::uint32_t length) const;

    // The address of a data record of `length` bytes, or a ModuleError naming `what`.
    std::uint32_t checkData(std::uint32_t address, std::uint32_t length, Access access,
                            const std::string& what) const;
    // A routine's address: inside a code section of the image.
    std::uint32_t checkCode(std::uint32_t address, const std::string& what) const;

    template <class Record>
    Record* data(const void* pointer, const std::string& what, Access access = Access::ReadOnly) const
    {
        return reinterpret_cast<Record*>(checkData(address(pointer), sizeof(Record), access, what));
    }
    template <class Routine>
    Routine code(Routine routine, const std::string& what) const
    {
        checkCode(address(reinterpret_cast<const void*>(routine)), what);
        return routine;
    }
    // A zero-terminated text of at most `limit` characters inside one data section.
    std::string text(const char* pointer, std::size_t limit, const std::string& what) const;

    // Byte offset of an address from the image base, for messages and listings.
    std::uint32_t rva(const void* pointer) const { return address(pointer) - base_; }
    // The same as text, "+0x1a2b", as listings and messages write it.
    std::string offsetText(const void* pointer) const;
    static std::uint32_t address(const void* pointer)
    {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
    }

private:
    const Section* sectionOf(std::uint32_t address, std::uint32_t length) const;

    std::uint32_t base_ = 0;
    std::uint32_t size_ = 0;
    std::vector<Section> sections_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> readable_;
};

// Reads the section table of an image mapped at `base` (checking each header first).
ImageView mapView(const void* base);

}  // namespace host
