#include "host/draw/area_overlay.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/draw/gallery.h"

namespace host {

namespace {

void outline(Canvas& picture, int x, int y, int width, int height, Rgba colour)
{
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

// Short lines that fit a box of the knob's size (32 pixels wide): "cur 2", "ev", "1007E".
void label(Canvas& picture, const MouseArea& box)
{
    char cursor[24], event[24];
    std::snprintf(cursor, sizeof cursor, "cur %d", static_cast<int>(box.record.cursorId));
    std::snprintf(event, sizeof event, "%X", static_cast<unsigned>(box.record.eventId));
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

void drawMouseAreas(Canvas& picture, const std::vector<MouseArea>& areas)
{
    for (const MouseArea& area : areas) {
        if (area.kind == gauge::OpenArea && !area.wholeGauge())
            outline(picture, area.x, area.y, area.width, area.height, AreaOutline);
    }
    for (const MouseArea& area : areas) {
        if (area.kind == gauge::ActiveBox) {
            outline(picture, area.x, area.y, area.width, area.height, BoxOutline);
            label(picture, area);
        }
    }
}

}  // namespace host
