/*
 * Feeds RGBA frames to libwebp's animation encoder and writes the assembled file. In near-lossless
 * mode each frame first goes through a FrameBudget, and the picture that returns is encoded in
 * place of the caller's. The calls have an order: add for each frame, with times that do not go
 * backwards, then finish once. Failures of the encoder or of writing become a std::runtime_error.
 */
#include "animation/animation_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <webp/encode.h>
#include <webp/mux.h>

namespace {

// Lossless at a low effort: the higher ones made the approach's file 2 % smaller at
// three to sixty times the time.
WebPConfig losslessConfig()
{
    WebPConfig config;
    if (!WebPConfigInit(&config))
        throw std::runtime_error("libwebp does not match the version the front end was built with");
    config.lossless = 1;
    config.method = 1;
    config.quality = 50;
    return config;
}

}  // namespace

AnimationWriter::AnimationWriter(int width, int height, Encoding encoding) : width_(width), height_(height)
{
    if (encoding == Encoding::NearLossless)
        budget_.emplace(width, height);
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        throw std::runtime_error("libwebp does not match the version the front end was built with");
    options.anim_params.loop_count = 0;  // again and again
    // Mixed mode would let the encoder choose lossy frames.
    options.allow_mixed = 0;
    encoder_ = WebPAnimEncoderNew(width, height, &options);
    if (encoder_ == nullptr)
        throw std::runtime_error("cannot start a WebP animation of " + std::to_string(width) + " x " +
                                 std::to_string(height));
}

AnimationWriter::~AnimationWriter()
{
    WebPAnimEncoderDelete(encoder_);
}

void AnimationWriter::add(const std::uint8_t* rgba, int timestampMs, bool exactly)
{
    // The budget must see the frames in order, since it measures each one against the picture it
    // returned last.
    if (budget_)
        rgba = budget_->next(rgba, exactly);
    static const WebPConfig config = losslessConfig();
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Lossless coding works on ARGB, so the import has to fill that buffer and not the YUV planes.
    picture.use_argb = 1;
    picture.width = width_;
    picture.height = height_;
    const bool imported = WebPPictureImportRGBA(&picture, rgba, width_ * 4) != 0;
    const bool added = imported && WebPAnimEncoderAdd(encoder_, &picture, timestampMs, &config) != 0;
    // Freed before the check, so the throw below does not leak the pixels.
    WebPPictureFree(&picture);
    if (!added)
        throw std::runtime_error(std::string("cannot encode a WebP frame: ") + WebPAnimEncoderGetError(encoder_));
}

std::size_t AnimationWriter::finish(int endMs, const std::string& path)
{
    WebPData data;
    WebPDataInit(&data);
    // A null frame tells the encoder that no more will come, and its time ends the last one: a
    // frame added at 900 with endMs 1000 shows for 100 ms.
    if (!WebPAnimEncoderAdd(encoder_, nullptr, endMs, nullptr) || !WebPAnimEncoderAssemble(encoder_, &data))
        throw std::runtime_error(std::string("cannot assemble the WebP animation: ") +
                                 WebPAnimEncoderGetError(encoder_));
    const std::size_t bytes = data.size;
    if (path == "-") {  // standard output, all at once
        const bool written = std::fwrite(data.bytes, 1, bytes, stdout) == bytes && std::fflush(stdout) == 0;
        WebPDataClear(&data);
        if (!written)
            throw std::runtime_error(std::string("cannot write the animation to standard output: ") +
                                     std::strerror(errno));
        return bytes;
    }
    namespace fs = std::filesystem;
    const fs::path target(path);
    // Kept in the target's folder so that the rename stays on one file system and replaces the
    // target in one step; until then an older file there is untouched. The process id keeps two
    // programs with the same target apart.
    const fs::path partial = target.string() + ".partial-" + std::to_string(getpid());
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(data.bytes, 1, bytes, file) == bytes;
    // errno is read at once, before fclose can change it. The `written` test below keeps this
    // first reason if closing fails as well.
    std::string reason = written ? "" : std::strerror(errno);
    // A file smaller than stdio's buffer is only written as it closes.
    if (file != nullptr && std::fclose(file) != 0 && written) {
        written = false;
        reason = std::strerror(errno);
    }
    WebPDataClear(&data);
    std::error_code renameError;
    if (written)
        fs::rename(partial, target, renameError);
    if (!written || renameError) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw std::runtime_error("cannot write " + path + ": " + (renameError ? renameError.message() : reason));
    }
    return bytes;
}
