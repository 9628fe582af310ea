/*
 * Opens a path as a regular file, hands the descriptor to zlib, and delivers the uncompressed
 * bytes either as one size-capped string or line by line through a callback. Both readers pull
 * fixed-size chunks through the same helper, so failures surface as std::runtime_error naming the
 * path. In both loops a read shorter than the chunk marks the end of the file.
 */
#include "gzip_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace nav {
namespace {

struct GzCloser {
    void operator()(gzFile file) const { gzclose(file); }
};
using GzHandle = std::unique_ptr<gzFile_s, GzCloser>;

// Opened without blocking, so that a FIFO does not wait for a writer, and refused
// unless a regular file: a device such as /dev/zero would never end.
GzHandle open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw std::runtime_error(path + ": cannot read (" + std::strerror(errno) + ")");
    struct stat about {};
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        const bool folder = S_ISDIR(about.st_mode);
        close(fd);
        throw std::runtime_error(path + (folder ? ": is a folder" : ": is not a regular file"));
    }
    errno = 0;
    GzHandle file(gzdopen(fd, "rb"));
    if (!file) {
        // gzdopen takes over the descriptor only on success, when gzclose closes it later; after a
        // failure it must be closed here.
        close(fd);
        throw std::runtime_error(path + ": cannot read (out of memory)");
    }
    // zlib accepts a new buffer size only before the first read.
    gzbuffer(file.get(), 1 << 17);
    return file;
}

// Reads up to `size` bytes; throws on a damaged stream.
std::size_t readSome(gzFile file, const std::string& path, char* into, unsigned size)
{
    const int got = gzread(file, into, size);
    if (got < 0) {
        int code = 0;
        const char* message = gzerror(file, &code);
        throw std::runtime_error(path + ": cannot read (" +
                                 (code == Z_ERRNO ? std::strerror(errno) : std::string(message)) + ")");
    }
    return static_cast<std::size_t>(got);
}

}  // namespace

std::string readMaybeGzip(const std::string& path, std::size_t maxBytes)
{
    GzHandle file = open(path);
    std::string text;
    constexpr unsigned Chunk = 1 << 20;
    for (;;) {
        const std::size_t at = text.size();
        text.resize(at + Chunk);
        const std::size_t got = readSome(file.get(), path, text.data() + at, Chunk);
        text.resize(at + got);
        // Checked after each chunk, so a small compressed file that expands hugely stops at most 1
        // MiB past the limit.
        if (text.size() > maxBytes)
            throw std::runtime_error(path + ": larger than " + std::to_string(maxBytes >> 20) + " MiB uncompressed");
        if (got < Chunk)
            return text;
    }
}

void forEachLine(const std::string& path, const std::function<bool(std::string_view, int)>& line)
{
    GzHandle file = open(path);
    constexpr unsigned Chunk = 1 << 18;
    std::string buffer;
    std::size_t start = 0;
    int number = 0;
    bool atEnd = false;
    while (!atEnd) {
        // Drops the lines already delivered and keeps the unfinished tail: after "ab\ncd" start is
        // 3, so "cd" stays and the next chunk lands behind it.
        buffer.erase(0, start);
        start = 0;
        const std::size_t at = buffer.size();
        buffer.resize(at + Chunk);
        const std::size_t got = readSome(file.get(), path, buffer.data() + at, Chunk);
        buffer.resize(at + got);
        atEnd = got < Chunk;
        for (;;) {
            const std::size_t end = buffer.find('\n', start);
            if (end == std::string::npos) {
                if (!atEnd)
                    break;
                // A last line without a newline is still delivered; a file ending in one gives no
                // extra empty line.
                if (start < buffer.size())
                    line(std::string_view(buffer).substr(start), ++number);
                return;
            }
            // The view points into buffer, so it is valid only during the call.
            std::string_view text = std::string_view(buffer).substr(start, end - start);
            if (!text.empty() && text.back() == '\r')
                text.remove_suffix(1);
            start = end + 1;
            if (!line(text, ++number))
                return;
        }
    }
}

}  // namespace nav
