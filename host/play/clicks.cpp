#include "host/play/clicks.h"

#include "host/pe/module_error.h"

namespace host {

Clicker::Clicker(GaugeSession& session) : session_(session)
{
    if (session.services.mouseAreas == nullptr)
        throw ModuleError("the gauge has set up no mouse areas");
    areas_ = readMouseAreas(session.module.image(), session.services.mouseAreas);
}

ClickResult Clicker::click(int x, int y)
{
    Variables& variables = session_.services.variables;
    ClickResult result;
    result.x = x;
    result.y = y;
    result.courseBefore = result.courseAfter = variables.get(CourseVariable);
    const auto hit = hitTest(areas_, x, y);
    if (!hit)
        return result;
    result.hit = true;
    result.box = *hit->box;
    result.area = *hit->area;
    result.applied = applyEvent(variables, hit->box->record.eventId);
    result.courseAfter = variables.get(CourseVariable);
    return result;
}

}  // namespace host
