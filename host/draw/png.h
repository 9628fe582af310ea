// PNG output of a canvas, written by replaceFile (host/files/files.h): a failed
// write never leaves a partial picture, under the name asked for or any other.
#pragma once

#include <string>
#include <vector>

#include "host/draw/canvas.h"

namespace host {

// The picture as PNG bytes; a std::runtime_error when it cannot be encoded.
std::vector<unsigned char> encodePng(const Canvas& canvas);

// The name that writes the picture to standard output instead of a file.
inline constexpr const char* StandardOutputName = "-";

// Throws a std::runtime_error (a FileError where the file cannot be written) with a one-line reason.
void writePng(const Canvas& canvas, const std::string& path);

}  // namespace host
