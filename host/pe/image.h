// A module's mapped image and the checks that every pointer the host follows
// must pass first: it lies inside the image, the whole record it names lies in
// one section, and that section is of the right sort (code for routines, data for
// records, writable data for records the host writes into).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/files/errors.h"
#include "host/pe/reading.h"

namespace host {

struct Section {
    std::string name;
    std::uint32_t start;  // address
    std::uint32_t size;   // bytes mapped
    bool code;
    bool writable;
};

enum class Access { ReadOnly, Writable };

// Address ranges [first, second) that may be read.
using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

class ImageView {
public:
    ImageView() = default;
    // The image mapped at `base`, of which only the `readable` ranges may be read
    // (a section's header may deny reading: such pages are not "in" the image).
    ImageView(std::uint32_t base, std::uint32_t size, std::vector<Section> sections, Ranges readable);

    std::uint32_t base() const { return base_; }
    std::uint32_t size() const { return size_; }
    bool contains(std::uint32_t address, std::uint32_t length) const;
    // The section that holds all `length` bytes at `address`, or null.
    const Section* sectionOf(std::uint32_t address, std::uint32_t length) const;

    // What is wrong with a data record of `length` bytes at `address`, as a message
    // without the record's name ("points outside the module's image (0x7fff0000)"),
    // or nothing.
    std::optional<std::string> dataProblem(std::uint32_t address, std::uint32_t length, Access access) const;
    // What is wrong with a routine's address: it must lie inside a code section.
    std::optional<std::string> codeProblem(std::uint32_t address) const;
    // A zero-terminated text of at most `limit` characters inside one data section.
    Reading<std::string> text(const char* pointer, std::size_t limit) const;

    // The same checks for the host's readers: a problem is a ModuleError that
    // starts with `what`, and the checked address is returned.
    std::uint32_t checkData(std::uint32_t address, std::uint32_t length, Access access,
                            const std::string& what) const;
    std::uint32_t checkCode(std::uint32_t address, const std::string& what) const;

    // The one checked raw read: a T at offset `rva` from the base, all of whose bytes
    // must lie inside the image, or a ModuleError naming `what` and the offset.
    template <class T>
    T read(std::uint32_t rva, const std::string& what) const
    {
        T value;
        readBytes(rva, &value, sizeof value, what);
        return value;
    }

    // Byte offset of an address from the image base, for messages and listings.
    std::uint32_t rva(const void* pointer) const { return address(pointer) - base_; }
    // The same as text, "+0x1a2b", as listings and messages write it.
    std::string offsetText(const void* pointer) const;
    static std::uint32_t address(const void* pointer)
    {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
    }
    static const void* pointer(std::uint32_t address)
    {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
    }

private:
    void readBytes(std::uint32_t rva, void* into, std::uint32_t length, const std::string& what) const;

    std::uint32_t base_ = 0;
    std::uint32_t size_ = 0;
    std::vector<Section> sections_;
    Ranges readable_;
};

}  // namespace host
