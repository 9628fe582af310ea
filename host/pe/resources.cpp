#include "host/pe/resources.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace host {

namespace {

constexpr std::uint32_t MaxEntries = 65536;
constexpr std::uint32_t SubdirectoryBit = 0x80000000u;

class DirectoryReader {
public:
    DirectoryReader(const ImageView& image, std::uint32_t rva, std::uint32_t size)
        : image_(image), rva_(rva), size_(size)
    {
        image.checkData(image.base() + rva, size, Access::ReadOnly, "the resource directory");
    }

    // Walks the three levels (type, name, language) from the root directory.
    void walk(std::vector<ResourceEntry>& out) { level(0, 0, ResourceEntry{}, out); }

private:
    template <class T>
    T at(std::uint32_t offset, const char* what) const
    {
        if (offset > size_ || size_ - offset < sizeof(T))
            throw ModuleError(std::string("the resource directory's ") + what + " lies outside the directory");
        T value;
        std::memcpy(&value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(image_.base() + rva_ + offset)),
                    sizeof value);
        return value;
    }

    void level(int depth, std::uint32_t offset, ResourceEntry entry, std::vector<ResourceEntry>& out)
    {
        if (++directories_ > MaxEntries)
            throw ModuleError("the resource directory has more than " + std::to_string(MaxEntries) + " directories");
        const auto directory = at<IMAGE_RESOURCE_DIRECTORY>(offset, "directory");
        const std::uint32_t count = directory.NumberOfNamedEntries + directory.NumberOfIdEntries;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto item = at<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
                offset + sizeof directory + i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY), "entry");
            const std::uint32_t name = item.Name;
            const std::uint32_t target = item.OffsetToData;
            const std::uint32_t number = (name & SubdirectoryBit) != 0 ? 0 : name & 0xffffu;
            if (depth == 0)
                entry.type = number;
            else if (depth == 1)
                entry.id = number;
            else
                entry.language = number;
            const bool subdirectory = (target & SubdirectoryBit) != 0;
            if (subdirectory != (depth < 2))
                throw ModuleError("the resource directory is not three levels deep (type, name, language)");
            if (subdirectory) {
                level(depth + 1, target & ~SubdirectoryBit, entry, out);
                continue;
            }
            const auto data = at<IMAGE_RESOURCE_DATA_ENTRY>(target, "data entry");
            image_.checkData(image_.base() + data.OffsetToData, data.Size, Access::ReadOnly,
                             "the data of resource " + std::to_string(entry.id) + " (type " +
                                 std::to_string(entry.type) + ")");
            if (out.size() == MaxEntries)
                throw ModuleError("the resource directory has more than " + std::to_string(MaxEntries) + " resources");
            entry.address = image_.base() + data.OffsetToData;
            entry.size = data.Size;
            out.push_back(entry);
        }
    }

    const ImageView& image_;
    std::uint32_t rva_;
    std::uint32_t size_;
    std::uint32_t directories_ = 0;
};

}  // namespace

std::vector<ResourceEntry> readResources(const ImageView& image)
{
    const std::uint32_t base = image.base();
    auto read = [&](std::uint32_t rva, std::uint32_t length, void* into, const char* what) {
        if (!image.contains(base + rva, length))
            throw ModuleError(std::string(what) + " lies outside the module's image");
        std::memcpy(into, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(base + rva)), length);
    };
    IMAGE_DOS_HEADER dos;
    read(0, sizeof dos, &dos, "the DOS header");
    IMAGE_NT_HEADERS32 nt;
    read(static_cast<std::uint32_t>(dos.e_lfanew), sizeof nt, &nt, "the PE header");
    std::vector<ResourceEntry> resources;
    if (nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE)
        return resources;
    const IMAGE_DATA_DIRECTORY where = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    if (where.VirtualAddress == 0 && where.Size == 0)
        return resources;
    DirectoryReader(image, where.VirtualAddress, where.Size).walk(resources);
    return resources;
}

const ResourceEntry* findResource(const std::vector<ResourceEntry>& resources, std::uint32_t type, std::uint32_t id)
{
    for (const ResourceEntry& entry : resources) {
        if (entry.type == type && entry.id == id)
            return &entry;
    }
    return nullptr;
}

}  // namespace host
