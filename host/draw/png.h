// PNG output of a canvas. The file is written under a temporary name in the
// target's folder and renamed into place, so a failed write never leaves a
// partial picture under the name asked for.
#pragma once

#include <string>
#include <vector>

#include "host/draw/canvas.h"

namespace host {

// The picture as PNG bytes; a std::runtime_error when it cannot be encoded.
std::vector<unsigned char> encodePng(const Canvas& canvas);

// Throws std::runtime_error with a one-line reason when the file cannot be written.
void writePng(const Canvas& canvas, const std::string& path);

}  // namespace host
