/*
 * Turns a module's 8-bit bitmap resources into palette indices and colours. bitmapIds gives the
 * numeric ids; loadBitmap takes one of them, copies the resource's bytes out of the mapped image
 * and checks the header before using its sizes to reach into the copy. The result has its top row
 * first and no padding between rows. A resource that fails a check is refused with a ModuleError
 * that names the bitmap.
 */
#include "host/bitmaps.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace host {

namespace {

// Keeps the pixel count at or below 8192 * 8192 = 67108864, so the size sums below fit even in 32
// bits.
constexpr int MaxSide = 8192;

// Runs once per resource, with the address of the caller's vector in `context`. A resource named
// by text has no number and is passed over; returning TRUE goes on to the next.
BOOL CALLBACK collectId(HMODULE, LPCSTR, LPSTR name, LONG_PTR context)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<std::uint32_t>*>(context)->push_back(
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name)));
    return TRUE;
}

}  // namespace

std::vector<std::uint32_t> bitmapIds(const GaugeModule& module)
{
    std::vector<std::uint32_t> ids;
    EnumResourceNamesA(static_cast<HMODULE>(module.handle()), MAKEINTRESOURCEA(2), collectId,
                       reinterpret_cast<LONG_PTR>(&ids));
    std::sort(ids.begin(), ids.end());
    return ids;
}

Bitmap loadBitmap(const GaugeModule& module, std::uint32_t id)
{
    const std::string name = "bitmap " + std::to_string(id);
    auto* handle = static_cast<HMODULE>(module.handle());
    HRSRC found = FindResourceA(handle, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
    if (found == nullptr)
        throw ModuleError(name + " is missing from the module's resources");
    const DWORD size = SizeofResource(handle, found);
    HGLOBAL loaded = LoadResource(handle, found);
    const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
    if (bytes == nullptr)
        throw ModuleError(name + " cannot be loaded");
    // The address and size come from the module's own resource tables, so both are held against
    // the image before a byte is copied.
    if (!module.image().contains(ImageView::address(bytes), size))
        throw ModuleError(name + " lies outside the module's image");

    Bitmap bitmap;
    bitmap.id = id;
    bitmap.data.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
    if (size < sizeof(BITMAPINFOHEADER))
        throw ModuleError(name + " is shorter than a bitmap header");
    BITMAPINFOHEADER header;
    std::memcpy(&header, bitmap.data.data(), sizeof header);
    if (header.biSize != sizeof(BITMAPINFOHEADER))
        throw ModuleError(name + " has a header of " + std::to_string(header.biSize) + " bytes, not 40");
    if (header.biPlanes != 1 || header.biBitCount != 8 || header.biCompression != BI_RGB)
        throw ModuleError(name + " is not an uncompressed 8-bit bitmap");
    // A negative height is valid and means that the top row is stored first. It is compared with
    // -MaxSide before anything negates it, because the smallest int has no positive counterpart.
    if (header.biWidth <= 0 || header.biWidth > MaxSide || header.biHeight == 0 || header.biHeight > MaxSide ||
        header.biHeight < -MaxSide)
        throw ModuleError(name + " has an impossible size");
    if (header.biClrUsed > 256)
        throw ModuleError(name + " claims more than 256 palette entries");
    // A count of 0 stands for the full palette of an 8-bit bitmap.
    const std::size_t entries = header.biClrUsed == 0 ? 256 : header.biClrUsed;
    bitmap.width = header.biWidth;
    bitmap.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // Stored rows are padded to a multiple of 4 bytes: a width of 13 takes (13 + 3) / 4 * 4 = 16.
    const std::size_t stride = (static_cast<std::size_t>(bitmap.width) + 3) / 4 * 4;
    const std::size_t pixelsAt = sizeof header + entries * 4;
    if (size < pixelsAt + stride * bitmap.height)
        throw ModuleError(name + " is shorter than its header says (" + std::to_string(size) + " bytes)");

    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* quad = bitmap.data.data() + sizeof header + i * 4;
        // A stored entry is blue, green, red and a spare byte, hence the reversed order.
        bitmap.palette.push_back({quad[2], quad[1], quad[0]});
    }
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
        // With a positive height the bottom row is stored first: at height 10, y = 0 reads stored
        // row 9.
        const int stored = header.biHeight > 0 ? bitmap.height - 1 - y : y;
        const std::uint8_t* row = bitmap.data.data() + pixelsAt + stride * stored;
        for (int x = 0; x < bitmap.width; ++x) {
            // A short palette leaves some byte values without a colour. Refusing them here lets
            // users of the bitmap index the palette with its pixels directly.
            if (row[x] >= entries)
                throw ModuleError(name + " has a pixel beyond its palette at (" + std::to_string(x) + ", " +
                                  std::to_string(y) + ")");
            bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = row[x];
        }
    }
    return bitmap;
}

}  // namespace host
