#include "host/play/mouse.h"

#include <cmath>
#include <string>

namespace host {

using namespace gauge;

namespace {

constexpr int MaxEntries = 1024;
constexpr int MaxDepth = 32;

bool inside(const MouseArea& area, int x, int y)
{
    if (area.wholeGauge())
        return true;
    return x >= area.x && y >= area.y && x - area.x < area.width && y - area.y < area.height;
}

}  // namespace

std::vector<MouseArea> readMouseAreas(const ImageView& image, const MouseRect* list)
{
    std::vector<MouseArea> areas;
    std::vector<int> open;  // indices into `areas` of the opened areas
    for (int entry = 0;; ++entry) {
        const std::string what = "mouse area list entry " + std::to_string(entry);
        if (entry == MaxEntries)
            throw ModuleError("the mouse area list has no EndList within " + std::to_string(MaxEntries) + " entries");
        const MouseRect& rect = *image.data<const MouseRect>(list + entry, what);
        if (rect.areaKind == EndList) {
            if (!open.empty())
                throw ModuleError(what + " ends the list with " + std::to_string(open.size()) + " area(s) still open");
            return areas;
        }
        if (rect.areaKind > CloseArea)
            throw ModuleError(what + " has unknown kind " + std::to_string(rect.areaKind));
        if (rect.boxWidth < 0 || rect.boxHeight < 0)
            throw ModuleError(what + " has a negative size");
        const MouseArea* parent = open.empty() ? nullptr : &areas[open.back()];
        MouseArea area{entry, static_cast<AreaKind>(rect.areaKind), static_cast<int>(open.size()),
                       parent ? parent->entry : -1, rect.boxX, rect.boxY, rect.boxWidth, rect.boxHeight, rect};
        if (parent != nullptr && !parent->wholeGauge()) {
            area.x += parent->x;
            area.y += parent->y;
        }
        switch (rect.areaKind) {
        case OpenArea:
            if (open.size() == MaxDepth)
                throw ModuleError(what + " nests areas deeper than " + std::to_string(MaxDepth));
            areas.push_back(area);
            open.push_back(static_cast<int>(areas.size()) - 1);
            break;
        case ActiveBox:
            if (open.empty())
                throw ModuleError(what + " is an active box outside any area");
            areas.push_back(area);
            break;
        case CloseArea:
            if (open.empty())
                throw ModuleError(what + " closes an area that is not open");
            open.pop_back();
            area.depth = static_cast<int>(open.size());
            areas.push_back(area);
            break;
        default:
            break;
        }
    }
}

std::optional<MouseHit> hitTest(const std::vector<MouseArea>& areas, int x, int y)
{
    // An active box counts only if the point lies inside every area that encloses it.
    std::vector<const MouseArea*> open;
    for (const MouseArea& area : areas) {
        if (area.kind == OpenArea) {
            open.push_back(&area);
        } else if (area.kind == CloseArea) {
            open.pop_back();
        } else if (area.kind == ActiveBox && inside(area, x, y)) {
            bool enclosed = true;
            for (const MouseArea* outer : open)
                enclosed = enclosed && inside(*outer, x, y);
            if (enclosed)
                return MouseHit{&area, open.back()};
        }
    }
    return std::nullopt;
}

bool applyEvent(Variables& variables, std::uint32_t eventId)
{
    int step = 0;
    if (eventId == CourseDownEvent)
        step = -1;
    else if (eventId == CourseUpEvent)
        step = 1;
    else
        return false;
    double course = std::fmod(variables.get(CourseVariable) + step, 360.0);
    if (std::isnan(course))
        course = 0.0;
    else if (course < 0.0)
        course += 360.0;
    variables.set(CourseVariable, course);
    return true;
}

}  // namespace host
