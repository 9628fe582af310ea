/*
 * Opens a named file once and reads it whole through that descriptor, refusing it by type and size
 * before the first read. Each refusal is an InputFileError that gives the reason without the path.
 */
#include "support/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes the descriptor when the reader returns or throws; a copy would close it twice.
struct Descriptor {
    int fd;
    ~Descriptor() { close(fd); }
};

std::string sizeText(std::size_t bytes)
{
    // An exact multiple of 1048576 is given in MiB: 2097152 is "2 MiB", while 1500000 is "1500000
    // bytes".
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

std::string readInputFile(const std::string& path, std::size_t maxBytes)
{
    // Opened without blocking, so that a FIFO does not wait for a writer; what it is
    // comes from the opened file itself, not from its name.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw InputFileError(errno == ENOENT ? "no such file" : std::string("cannot open it: ") + std::strerror(errno));
    const Descriptor file{fd};
    struct stat about {};
    if (fstat(fd, &about) != 0)
        throw InputFileError(std::string("cannot read it: ") + std::strerror(errno));
    if (S_ISDIR(about.st_mode))
        throw InputFileError("is a folder");
    if (!S_ISREG(about.st_mode))
        throw InputFileError("is not a regular file");
    // Exactly maxBytes is allowed, here and in the loop below.
    if (static_cast<std::size_t>(about.st_size) > maxBytes)
        throw InputFileError("is larger than " + sizeText(maxBytes));
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any byte came, so it is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw InputFileError(std::string("cannot read it: ") + std::strerror(errno));
        if (got == 0)
            return text;
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > maxBytes)  // it grew while read
            throw InputFileError("is larger than " + sizeText(maxBytes));
    }
}
