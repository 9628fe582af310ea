// The nineteen pictures of the instrument, painted from code.
#pragma once

#include "canvas.h"
#include "indexed.h"

#include <vector>

struct Picture {
    int id;
    Indexed image;
};

std::vector<Picture> paintAll(const Font& font);
