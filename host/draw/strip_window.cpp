/*
 * Works out which rows of a moving image's strip its window shows for a given y, from the
 * element's ranged input and the heights of its two pictures.
 */
#include "host/draw/strip_window.h"
#include "contract/host_variables.h"

#include <string>

#include "host/draw/placement.h"

namespace host {

const Input& stripInput(const Element& element, InputSlot slot)
{
    // The first match wins, and the reference returned points into the element, so it is valid
    // only while the element's inputs are.
    for (const Input& input : element.inputs) {
        if (input.slot == slot && input.kind == InputKind::Ranged)
            return input;
    }
    throw ModuleError(elementLabel(element) + " has no ranged " + inputName(slot) + " input");
}

StripWindow stripWindow(const BitmapSet& bitmaps, const Element& element, double y)
{
    if (kindOf(*element.head).companion != Companion::Window)
        throw ModuleError("element " + std::to_string(element.position) + " is not a moving image");
    const Input& input = stripInput(element, InputSlot::Y);
    const int stripHeight = bitmaps.at(element.head->bitmapId).height;
    const int windowHeight = bitmaps.at(gauge::companionBitmap(element.head->bitmapId)).height;
    const double offset = stripOffset(y, input.minValue, input.maxValue, stripHeight, windowHeight);
    // The offset may be fractional: 12.5 with a window 100 rows high makes lastRow() 111.5.
    return {offset, stripHeight, windowHeight};
}

}  // namespace host
