#include "host/draw/strip_window.h"
#include "contract/host_variables.h"

#include <string>

#include "host/draw/placement.h"

namespace host {

StripWindow stripWindow(const BitmapSet& bitmaps, const Element& element, double y)
{
    if (element.head->kind != gauge::MovingImageKind)
        throw ModuleError("element " + std::to_string(element.position) + " is not a moving image");
    const auto* strip = as<const gauge::MovingImageElement>(element);
    const int stripHeight = bitmaps.at(strip->head.bitmapId).height;
    const int windowHeight = bitmaps.at(gauge::companionBitmap(strip->head.bitmapId)).height;
    const double offset =
        stripOffset(y, strip->yInput.minValue, strip->yInput.maxValue, stripHeight, windowHeight);
    return {offset, stripHeight, windowHeight};
}

}  // namespace host
