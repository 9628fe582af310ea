// painter OUTDIR: paints the instrument's nineteen bitmaps into OUTDIR as <id>.bmp.
#include "pictures.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef PAINTER_DEFAULT_FONT
#define PAINTER_DEFAULT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace fs = std::filesystem;

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "painter: %s\n", message.c_str());
    return 1;
}

// Writes the whole file under a temporary name, then renames it into place.
bool writeFile(const fs::path& target, const std::vector<uint8_t>& bytes, std::string& error) {
    const fs::path tmp = target.string() + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            error = "cannot write " + tmp.string();
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        error = "cannot rename " + tmp.string() + " to " + target.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fontPath = PAINTER_DEFAULT_FONT;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--font") {
        fontPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return fail("usage: painter [--font FILE.ttf] OUTDIR");
    const fs::path outDir = args[0];
    std::error_code ec;
    if (!fs::is_directory(outDir, ec)) return fail("output folder does not exist: " + outDir.string());

    try {
        const Font font(fontPath);
        const std::vector<Picture> pictures = paintAll(font);
        for (const Picture& p : pictures) {
            std::string error;
            if (!writeFile(outDir / (std::to_string(p.id) + ".bmp"), encodeBmp(p.image), error))
                return fail(error);
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}
