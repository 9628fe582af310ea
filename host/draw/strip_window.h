// The window of a moving image: which rows of its strip the window shows for the
// element's y value, with the heights read from the strip (bitmapId) and the
// window (bitmapId + 3) pictures.
#pragma once

#include "host/draw/bitmaps.h"
#include "host/load/records.h"

namespace host {

struct StripWindow {
    double offset;      // window row r shows strip row offset + r
    int stripHeight;
    int windowHeight;
    double firstRow() const { return offset; }
    double lastRow() const { return offset + windowHeight - 1; }
};

// A strip's ranged input in `slot` (X or Y), which every strip has, empty or not.
const Input& stripInput(const Element& element, InputSlot slot);

// A ModuleError when the element is not a moving image or `bitmaps` lacks one of its pictures.
StripWindow stripWindow(const BitmapSet& bitmaps, const Element& element, double y);

}  // namespace host
