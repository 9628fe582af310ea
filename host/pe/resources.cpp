/*
 * Walks the resource directory tree depth first and flattens it into a list that findResource
 * searches. The constructor of DirectoryReader checks the directory's range as a whole, and every
 * structure inside it is then fetched through one bounds-checked helper. The recursion hands down
 * a partly filled entry, which gains its type, id and language level by level and is stored once
 * its data has been checked.
 */
#include "host/pe/resources.h"

#include <windows.h>

#include <string>

namespace host {

namespace {

// Applied separately to the directories visited and to the resources collected.
constexpr std::uint32_t MaxEntries = 65536;
// In an entry's Name this bit marks a text name instead of a number; in OffsetToData it marks a
// subdirectory instead of data.
constexpr std::uint32_t SubdirectoryBit = 0x80000000u;

class DirectoryReader {
public:
    DirectoryReader(const ImageView& image, DataDirectory where) : image_(image), where_(where)
    {
        image.checkData(image.base() + where.rva, where.size, Access::ReadOnly, "the resource directory");
    }

    // Walks the three levels (type, name, language) from the root directory.
    void walk(std::vector<ResourceEntry>& out) { level(0, 0, ResourceEntry{}, out); }

private:
    // Every offset in the directory is from its start and must stay within it.
    template <class T>
    T at(std::uint32_t offset, const char* what) const
    {
        const std::string name = std::string("the resource directory's ") + what;
        // The first test keeps the subtraction from wrapping. In a directory of 100 bytes, an
        // 8-byte entry at offset 96 fails because only 4 bytes are left.
        if (offset > where_.size || where_.size - offset < sizeof(T))
            throw ModuleError(name + " lies outside the directory");
        return image_.read<T>(where_.rva + offset, name);
    }

    // The entry is passed by value, so a branch's id and language cannot leak into its siblings.
    void level(int depth, std::uint32_t offset, ResourceEntry entry, std::vector<ResourceEntry>& out)
    {
        // Counts visits, not distinct directories: several entries may point to the same
        // subdirectory, and without a limit such sharing would multiply the work.
        if (++directories_ > MaxEntries)
            throw ModuleError("the resource directory has more than " + std::to_string(MaxEntries) + " directories");
        const auto directory = at<IMAGE_RESOURCE_DIRECTORY>(offset, "directory");
        const std::uint32_t count = directory.NumberOfNamedEntries + directory.NumberOfIdEntries;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto item = at<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
                offset + sizeof directory + i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY), "entry");
            const std::uint32_t name = item.Name;
            const std::uint32_t target = item.OffsetToData;
            // A Name of 0x80000120 gives 0, and one of 0x00000010 gives 16.
            const std::uint32_t number = (name & SubdirectoryBit) != 0 ? 0 : name & 0xffffu;
            if (depth == 0)
                entry.type = number;
            else if (depth == 1)
                entry.id = number;
            else
                entry.language = number;
            const bool subdirectory = (target & SubdirectoryBit) != 0;
            // Depths 0 and 1 must lead to subdirectories and depth 2 to data. This also ends the
            // recursion when an offset points back to a parent.
            if (subdirectory != (depth < 2))
                throw ModuleError("the resource directory is not three levels deep (type, name, language)");
            if (subdirectory) {
                level(depth + 1, target & ~SubdirectoryBit, entry, out);
                continue;
            }
            // The data entry is found by an offset within the directory, but its own OffsetToData
            // counts from the image base.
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
    DataDirectory where_;
    std::uint32_t directories_ = 0;
};

}  // namespace

// Only a directory with both fields zero counts as absent; with one of them set, the constructor's
// range check decides.
void readResources(const ImageView& image, DataDirectory where, std::vector<ResourceEntry>& resources)
{
    if (where.rva == 0 && where.size == 0)
        return;
    DirectoryReader(image, where).walk(resources);
}

// Where a resource exists in several languages, the one listed first is returned. The pointer goes
// into the vector and is valid only while that stays unchanged.
const ResourceEntry* findResource(const std::vector<ResourceEntry>& resources, std::uint32_t type, std::uint32_t id)
{
    for (const ResourceEntry& entry : resources) {
        if (entry.type == type && entry.id == id)
            return &entry;
    }
    return nullptr;
}

}  // namespace host
