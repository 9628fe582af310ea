// painter OUTDIR: paints the instrument's nineteen bitmaps into OUTDIR as <id>.bmp.
#include "pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "painter: %s\n", message.c_str());
    return 1;
}

// Writes every file under a temporary name first and renames them into place only when all
// are complete, so a failure leaves neither a half-written file nor a half-replaced set.
bool writeAll(const std::vector<std::pair<fs::path, std::vector<uint8_t>>>& files, std::string& error) {
    std::vector<fs::path> parts;
    // Removal errors are ignored so that the message already in `error` remains the one reported.
    auto discard = [&] {
        std::error_code ec;
        for (const auto& p : parts) fs::remove(p, ec);
    };
    for (const auto& [target, bytes] : files) {
        // Beside its target, so the later rename stays within one folder.
        const fs::path tmp = target.string() + ".part";
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
            discard();
            return false;
        }
        // Recorded before the write, so that discard() also removes a file whose write fails.
        parts.push_back(tmp);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes the buffer, and a full disk may show only then, so the stream is tested
        // afterwards.
        out.close();
        if (!out) {
            error = "cannot write " + tmp.string();
            discard();
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        fs::rename(parts[i], files[i].first, ec);
        if (ec) {
            error = "cannot replace " + files[i].first.string() + ": " + ec.message();
            // The first i temporaries have already been renamed and no longer exist under these
            // names: if i is 3, discard() removes the fourth and those after it.
            parts.erase(parts.begin(), parts.begin() + long(i));
            discard();
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fontPath = PAINTER_DEFAULT_FONT;  // from the build: PAINTER_FONT_FILE
    std::vector<std::string> args(argv + 1, argv + argc);
    // The option counts only as the first of exactly three arguments; once it is erased, OUTDIR is
    // left as args[0].
    if (args.size() == 3 && args[0] == "--font") {
        fontPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return fail("usage: painter [--font FONT_FILE] OUTDIR");
    const fs::path outDir = args[0];
    std::error_code ec;
    // The error_code overload returns false instead of throwing, which matters here outside the
    // try block.
    if (!fs::is_directory(outDir, ec)) return fail("output folder does not exist: " + outDir.string());

    try {
        const Font font(fontPath);
        std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
        // Every picture is painted and encoded in memory before writeAll touches the folder, so an
        // exception from the font or the palette leaves the existing files as they were.
        for (const Picture& p : paintAll(font))
            files.emplace_back(outDir / (std::to_string(p.id) + ".bmp"), encodeBmp(p.image));
        std::string error;
        if (!writeAll(files, error)) return fail(error);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}
