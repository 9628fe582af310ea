#include "host/draw/png.h"

#include "host/files/files.h"
#include "host/files/standard_output.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace host {

namespace {

// zlib's deflate, set for speed: run lengths only (distance 1), which after the
// "up" filter find the long stretches of repeated rows and colours that a panel
// picture is made of. Measured on a design-size picture under Wine: about 3.8 ms
// and 80 kB, where stb's own deflate with its per-row choice of filter took 12 ms
// for 91 kB, and zlib's fastest level with matches about 5 ms.
constexpr int DeflateLevel = 1;
constexpr int UpFilter = 2;

// stb_image_write's compression hook: the deflated stream, in memory from malloc,
// which stb frees; null when zlib fails.
unsigned char* deflateWithZlib(unsigned char* data, int length, int* outLength, int /*stbQuality*/)
{
    z_stream stream{};
    if (deflateInit2(&stream, DeflateLevel, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return nullptr;
    const uLong bound = deflateBound(&stream, static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    stream.next_in = data;
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(bound);
    const bool done = out != nullptr && deflate(&stream, Z_FINISH) == Z_STREAM_END;
    *outLength = static_cast<int>(stream.total_out);
    deflateEnd(&stream);
    if (!done) {
        std::free(out);
        return nullptr;
    }
    return out;
}

}  // namespace

}  // namespace host

#define STBIW_ZLIB_COMPRESS host::deflateWithZlib
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace host {

namespace {

void collect(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(context);
    bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

}  // namespace

std::vector<unsigned char> encodePng(const Canvas& canvas)
{
    static_assert(sizeof(Rgba) == 4);
    if (canvas.width <= 0 || canvas.height <= 0)
        throw std::runtime_error("cannot encode an empty picture");
    stbi_write_force_png_filter = UpFilter;
    // An opaque picture (every composed one on an opaque panel) goes as RGB: a quarter less to deflate.
    const bool opaque =
        std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](const Rgba& p) { return p.a == 255; });
    std::vector<unsigned char> rgb;
    if (opaque) {
        rgb.resize(canvas.pixels.size() * 3);
        unsigned char* out = rgb.data();
        for (const Rgba& p : canvas.pixels) {
            *out++ = p.r;
            *out++ = p.g;
            *out++ = p.b;
        }
    }
    std::vector<unsigned char> bytes;
    const int channels = opaque ? 3 : 4;
    const void* pixels = opaque ? static_cast<const void*>(rgb.data()) : canvas.pixels.data();
    if (!stbi_write_png_to_func(collect, &bytes, canvas.width, canvas.height, channels, pixels,
                                canvas.width * channels))
        throw std::runtime_error("cannot encode the picture");
    return bytes;
}

void writePng(const Canvas& canvas, const std::string& path)
{
    std::vector<unsigned char> bytes;
    try {
        bytes = encodePng(canvas);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("cannot encode the picture for " + path);
    }

    if (path == StandardOutputName) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
            throw standardOutputError();
        finishStandardOutput();
        return;
    }
    replaceFile(path, bytes);
}

}  // namespace host
