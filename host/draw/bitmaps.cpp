/*
 * Reads 8-bit bitmaps out of a module's resources, checks them and unpacks them into top-down
 * palette indices. loadBitmap does the work for one id and throws ModuleError at the first thing
 * that does not fit; BitmapSet keeps the results by id. bitmapsDrawnBy tells which ids an element
 * or a whole chain needs, in a form that BitmapSet's constructor takes.
 */
#include "host/draw/bitmaps.h"
#include "contract/host_variables.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace host {

namespace {

// Limits both sides, so the size sums in loadBitmap stay small: at most 8192 * 8192 pixel bytes.
constexpr int MaxSide = 8192;
// The standard resource type number for bitmaps (RT_BITMAP).
constexpr std::uint32_t BitmapType = 2;

}  // namespace

std::vector<std::uint32_t> bitmapIds(const GaugeModule& module)
{
    std::vector<std::uint32_t> ids;
    for (const ResourceEntry& entry : module.pe().resources().get()) {
        // The same id can be listed more than once, for instance in several languages; it is
        // reported once.
        if (entry.type == BitmapType && entry.id != 0 && std::find(ids.begin(), ids.end(), entry.id) == ids.end())
            ids.push_back(entry.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

Bitmap loadBitmap(const GaugeModule& module, std::uint32_t id)
{
    const std::string name = "bitmap " + std::to_string(id);
    // Looked up in the directory the host read as data: the resource functions would trust a malformed one.
    const auto bytes = module.pe().resourceBytes(BitmapType, id);
    if (!bytes)
        throw ModuleError(name + " is missing from the module's resources");
    const std::size_t size = bytes->size();

    Bitmap bitmap;
    bitmap.id = id;
    bitmap.data.assign(bytes->begin(), bytes->end());
    if (size < sizeof(BITMAPINFOHEADER))
        throw ModuleError(name + " is shorter than a bitmap header");
    BITMAPINFOHEADER header;
    // Copied out instead of read through a cast pointer, which avoids any question of alignment.
    std::memcpy(&header, bitmap.data.data(), sizeof header);
    if (header.biSize != sizeof(BITMAPINFOHEADER))
        throw ModuleError(name + " has a header of " + std::to_string(header.biSize) + " bytes, not 40");
    if (header.biPlanes != 1 || header.biBitCount != 8 || header.biCompression != BI_RGB)
        throw ModuleError(name + " is not an uncompressed 8-bit bitmap");
    // Negative heights are valid and mean rows stored top first. The lower bound also makes the
    // negation below free of overflow.
    if (header.biWidth <= 0 || header.biWidth > MaxSide || header.biHeight == 0 || header.biHeight > MaxSide ||
        header.biHeight < -MaxSide)
        throw ModuleError(name + " has an impossible size");
    if (header.biClrUsed > 256)
        throw ModuleError(name + " claims more than 256 palette entries");
    // Zero in the header stands for the full palette of an 8-bit bitmap.
    const std::size_t entries = header.biClrUsed == 0 ? 256 : header.biClrUsed;
    bitmap.width = header.biWidth;
    bitmap.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // Stored rows are padded to a multiple of four bytes: a width of 5 takes 8.
    const std::size_t stride = (static_cast<std::size_t>(bitmap.width) + 3) / 4 * 4;
    // Header, then four bytes per palette entry, then pixels: with 256 entries they start at 40 +
    // 1024 = 1064.
    const std::size_t pixelsAt = sizeof header + entries * 4;
    if (size < pixelsAt + stride * bitmap.height)
        throw ModuleError(name + " is shorter than its header says (" + std::to_string(size) + " bytes)");

    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* quad = bitmap.data.data() + sizeof header + i * 4;
        // Palette entries are stored blue, green, red and a reserved byte; they are kept here as
        // red, green, blue.
        bitmap.palette.push_back({quad[2], quad[1], quad[0]});
    }
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
        // A positive height means the bottom row is stored first: with 10 rows, y = 0 reads stored
        // row 9.
        const int stored = header.biHeight > 0 ? bitmap.height - 1 - y : y;
        const std::uint8_t* row = bitmap.data.data() + pixelsAt + stride * stored;
        for (int x = 0; x < bitmap.width; ++x) {
            // A palette may have fewer than 256 entries, so each index is checked; those kept in
            // pixels all have a colour.
            if (row[x] >= entries)
                throw ModuleError(name + " has a pixel beyond its palette at (" + std::to_string(x) + ", " +
                                  std::to_string(y) + ")");
            bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = row[x];
        }
    }
    return bitmap;
}

BitmapSet::BitmapSet(const GaugeModule& module, const std::vector<std::uint32_t>& ids)
{
    for (std::uint32_t id : ids) {
        // Repeated ids are loaded once. One bitmap that fails to load makes the whole construction
        // throw.
        if (!bitmaps_.contains(id))
            bitmaps_.emplace(id, loadBitmap(module, id));
    }
}

void BitmapSet::add(Bitmap bitmap)
{
    // Taken before the move, because the order in which the call's arguments are evaluated is not
    // fixed. A bitmap already held under this id is replaced.
    const std::uint32_t id = bitmap.id;
    bitmaps_.insert_or_assign(id, std::move(bitmap));
}

const Bitmap* BitmapSet::find(std::uint32_t id) const
{
    const auto found = bitmaps_.find(id);
    return found == bitmaps_.end() ? nullptr : &found->second;
}

const Bitmap& BitmapSet::at(std::uint32_t id) const
{
    if (const Bitmap* bitmap = find(id))
        return *bitmap;
    throw ModuleError("bitmap " + std::to_string(id) + " is missing from the module's resources");
}

std::vector<std::uint32_t> bitmapsDrawnBy(const Element& element)
{
    const gauge::ElementHeader& head = *element.head;
    const KindEntry* kind = findKind(head.kind);
    if (head.bitmapId == 0 || kind == nullptr)
        return {};  // no picture, or a kind our host does not draw
    // The companion's id comes along, since such a kind cannot be drawn from its main bitmap
    // alone.
    if (kind->companion != Companion::None)
        return {head.bitmapId, gauge::companionBitmap(head.bitmapId)};
    return {head.bitmapId};
}

// Ids come in the order of first use along the chain, without repeats, and not sorted as in
// bitmapIds.
std::vector<std::uint32_t> bitmapsDrawnBy(const std::vector<Element>& chain)
{
    std::vector<std::uint32_t> ids;
    for (const Element& element : chain) {
        for (std::uint32_t id : bitmapsDrawnBy(element)) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    }
    return ids;
}

}  // namespace host
