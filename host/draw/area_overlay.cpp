#include "host/draw/area_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/draw/gallery.h"

namespace host {

namespace {

// An area's box in the picture's pixels: the pixels whose centres lie within it.
struct PixelBox {
    int x, y, width, height;
};

PixelBox scaled(const MouseArea& area, const Canvas& picture, PanelSize design)
{
    const double sx = static_cast<double>(picture.width) / design.width;
    const double sy = static_cast<double>(picture.height) / design.height;
    const int x0 = static_cast<int>(std::lround(area.x * sx)), y0 = static_cast<int>(std::lround(area.y * sy));
    const int x1 = static_cast<int>(std::lround((area.x + area.width) * sx));
    const int y1 = static_cast<int>(std::lround((area.y + area.height) * sy));
    return {x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
}

void outline(Canvas& picture, const PixelBox& box, Rgba colour)
{
    const int x = box.x, y = box.y, width = box.width, height = box.height;
    const auto dot = [&](int col, int row) {
        if (col >= 0 && row >= 0 && col < picture.width && row < picture.height)
            picture.at(col, row) = colour;
    };
    for (int col = x; col < x + width; ++col) {
        dot(col, y);
        dot(col, y + height - 1);
    }
    for (int row = y; row < y + height; ++row) {
        dot(x, row);
        dot(x + width - 1, row);
    }
}

// Short lines that fit a box of the knob's size (32 pixels wide): "cur 2", "ev", "1007e"
// (hex in lowercase digits, as everywhere, without the 0x that would not fit).
void label(Canvas& picture, const MouseArea& area, const PixelBox& box)
{
    char cursor[24], event[24];
    std::snprintf(cursor, sizeof cursor, "cur %d", static_cast<int>(area.record.cursorId));
    std::snprintf(event, sizeof event, "%x", static_cast<unsigned>(area.record.eventId));
    const std::string lines[] = {cursor, "ev", event};
    int y = box.y + 3;
    for (const std::string& line : lines) {
        // A dark backing, so the text reads over any artwork.
        const int width = std::min(box.width - 2, static_cast<int>(line.size()) * 6 + 2);
        for (int row = y - 1; row < y + 9 && row < box.y + box.height - 1; ++row) {
            for (int col = box.x + 1; col < box.x + 1 + width; ++col) {
                if (col < picture.width && row >= 0 && row < picture.height)
                    picture.at(col, row) = OpaqueBlack;
            }
        }
        drawCaption(picture, box.x + 2, y, line, 1, BoxOutline);
        y += 10;
    }
}

}  // namespace

void drawMouseAreas(Canvas& picture, const std::vector<MouseArea>& areas, PanelSize design)
{
    for (const MouseArea& area : areas) {
        if (area.kind == gauge::OpenArea && !area.wholeGauge())
            outline(picture, scaled(area, picture, design), AreaOutline);
    }
    for (const MouseArea& area : areas) {
        if (area.kind == gauge::ActiveBox) {
            const PixelBox box = scaled(area, picture, design);
            outline(picture, box, BoxOutline);
            label(picture, area, box);
        }
    }
}

}  // namespace host
