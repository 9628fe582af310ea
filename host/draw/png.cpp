#include "host/draw/png.h"

#include "host/files/files.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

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

void writePng(const Canvas& canvas, const std::string& path)
{
    std::vector<unsigned char> bytes;
    static_assert(sizeof(Rgba) == 4);
    if (canvas.width <= 0 || canvas.height <= 0 ||
        !stbi_write_png_to_func(collect, &bytes, canvas.width, canvas.height, 4, canvas.pixels.data(),
                                canvas.width * 4))
        throw std::runtime_error("cannot encode the picture for " + path);

    if (path == StandardOutputName) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            throw std::runtime_error("cannot write the picture to standard output");
        return;
    }
    replaceFile(path, bytes);
}

}  // namespace host
