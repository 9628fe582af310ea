/*
 * Hit-tests points against a list of mouse areas read once, and applies the event of the box that
 * was hit.
 */
#include "host/play/clicks.h"

#include "host/files/errors.h"

namespace host {

// The areas are a snapshot taken here, and the gauge is kept by reference, so it must outlive the
// clicker.
Clicker::Clicker(HostedGauge& hosted) : hosted_(hosted)
{
    if (hosted.services.mouseAreas == nullptr)
        throw ModuleError("the gauge has set up no mouse areas");
    areas_ = readMouseAreas(hosted.module.image(), hosted.services.mouseAreas);
}

ClickResult Clicker::point(int x, int y) const
{
    ClickResult result;
    result.x = x;
    result.y = y;
    // Both values start equal, so a miss or a mere look shows no change of course.
    result.courseBefore = result.courseAfter = hosted_.services.variables.get(CourseVariable);
    const auto hit = hitTest(areas_, x, y);
    if (!hit)
        return result;
    result.hit = true;
    result.box = *hit->box;
    result.area = *hit->area;
    return result;
}

ClickResult Clicker::click(int x, int y)
{
    ClickResult result = point(x, y);
    if (!result.hit)
        return result;
    Variables& variables = hosted_.services.variables;
    result.applied = applyEvent(variables, result.eventId());
    // Read again because applying the event may have changed it.
    result.courseAfter = variables.get(CourseVariable);
    return result;
}

}  // namespace host
