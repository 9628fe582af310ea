/*
 * Turns a nested mouse area list into a flat vector with absolute boxes. One loop checks an entry,
 * shifts its box by the innermost open area and then pushes or pops a stack of open areas. A
 * problem ends the loop: under a sink that returns, the caller gets the entries kept so far, under
 * a throwing one none.
 */
#include "host/load/mouse_areas.h"

#include <string>

namespace host {

using namespace gauge;

namespace {

constexpr int MaxEntries = 1024;
constexpr int MaxDepth = 32;

}  // namespace

std::vector<MouseArea> readMouseAreas(const ImageView& image, const MouseRect* list, ProblemSink& sink)
{
    const std::string record = "mouse area list at " + image.offsetText(list);
    std::vector<MouseArea> areas;
    std::vector<int> open;  // indices into `areas` of the opened areas
    for (int entry = 0;; ++entry) {
        const Place place{record, "entry " + std::to_string(entry), "mouse area list entry " + std::to_string(entry)};
        const auto stop = [&](const std::string& message) {
            sink.report(problemAt(place, message));
            return areas;
        };
        if (entry == MaxEntries) {
            sink.report(problemAt({record, "end", ""}, "the mouse area list has no EndList within " +
                                                           std::to_string(MaxEntries) + " entries"));
            return areas;
        }
        // The list carries no length, so each entry is checked to be readable before it is looked
        // at.
        if (auto problem = image.dataProblem(ImageView::address(list + entry), sizeof(MouseRect), Access::ReadOnly))
            return stop(*problem);
        const MouseRect& rect = list[entry];
        if (rect.areaKind == EndList) {
            if (!open.empty())
                return stop("ends the list with " + std::to_string(open.size()) + " area(s) still open");
            return areas;
        }
        if (rect.areaKind > CloseArea)
            return stop("has unknown kind " + std::to_string(rect.areaKind));
        if (rect.boxWidth < 0 || rect.boxHeight < 0)
            return stop("has a negative size");
        const MouseArea* parent = open.empty() ? nullptr : &areas[open.back()];
        MouseArea area{entry, static_cast<AreaKind>(rect.areaKind), static_cast<int>(open.size()),
                       rect.boxX, rect.boxY, rect.boxWidth, rect.boxHeight, rect};
        // Boxes are relative to the enclosing area, whose own box is already absolute, so one
        // addition is enough: in an area at (100, 50) a box at (10, 5) comes out at (110, 55).
        if (parent != nullptr && !parent->wholeGauge()) {
            area.x += parent->x;
            area.y += parent->y;
        }
        switch (rect.areaKind) {
        case OpenArea:
            if (open.size() == MaxDepth)
                return stop("nests areas deeper than " + std::to_string(MaxDepth));
            areas.push_back(area);
            // An index, not a pointer, because `areas` may move its storage as it grows.
            open.push_back(static_cast<int>(areas.size()) - 1);
            break;
        case ActiveBox:
            if (open.empty())
                return stop("is an active box outside any area");
            areas.push_back(area);
            break;
        case CloseArea:
            if (open.empty())
                return stop("closes an area that is not open");
            // Popped before the depth is taken, so a close entry has the depth of the entry that
            // opened the area: with two open, both say 1.
            open.pop_back();
            area.depth = static_cast<int>(open.size());
            areas.push_back(area);
            break;
        default:
            break;
        }
    }
}

std::vector<MouseArea> readMouseAreas(const ImageView& image, const MouseRect* list)
{
    StopReading sink;
    return readMouseAreas(image, list, sink);
}

}  // namespace host
