#include "host/draw/png.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::string lastWindowsError()
{
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

void writePng(const Canvas& canvas, const std::string& path)
{
    if (path.empty())
        throw std::runtime_error("no output file named");
    std::vector<unsigned char> bytes;
    static_assert(sizeof(Rgba) == 4);
    if (canvas.width <= 0 || canvas.height <= 0 ||
        !stbi_write_png_to_func(collect, &bytes, canvas.width, canvas.height, 4, canvas.pixels.data(),
                                canvas.width * 4))
        throw std::runtime_error("cannot encode the picture for " + path);

    const std::string partial = path + ".partial-" + std::to_string(GetCurrentProcessId());
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write " + path + ": the write failed");
    }
    if (!MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const std::string reason = lastWindowsError();
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write " + path + ": " + reason);
    }
}

}  // namespace host
