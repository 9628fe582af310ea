/*
 * Finds the active box under a point and applies the course knob's events. hitTest walks the flat
 * area list with a stack of the areas still open, and the first enclosed box wins; applyEvent
 * changes the course only for the two events it knows.
 */
#include "host/play/mouse.h"

#include <cmath>
#include <string>

namespace host {

using namespace gauge;

namespace {

bool inside(const MouseArea& area, int x, int y)
{
    if (area.wholeGauge())
        return true;
    // The far edges are outside: x 10 with width 5 covers 10 to 14.
    return x >= area.x && y >= area.y && x - area.x < area.width && y - area.y < area.height;
}

}  // namespace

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
    if (eventId == gauge::event::CourseDown)
        step = -1;
    else if (eventId == gauge::event::CourseUp)
        step = 1;
    else
        return false;
    // fmod keeps the sign: 0 stepped down gives -1, then 359; 359 stepped up gives 0. An infinite
    // course becomes NaN, then 0.
    double course = std::fmod(variables.get(CourseVariable) + step, 360.0);
    if (std::isnan(course))
        course = 0.0;
    else if (course < 0.0)
        course += 360.0;
    variables.set(CourseVariable, course);
    return true;
}

}  // namespace host
