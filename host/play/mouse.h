// Our host's hit test on a gauge's mouse areas (read in host/load/mouse_areas.h)
// and its meaning of the course knob's events.
#pragma once

#include <optional>
#include <vector>

#include "contract/host_variables.h"
#include "contract/linkage.h"
#include "host/load/mouse_areas.h"
#include "host/play/variables.h"

namespace host {

struct MouseHit {
    const MouseArea* box;   // the active box under the point
    const MouseArea* area;  // the innermost opened area around it
};

// The active box under a design-pixel point, if any.
std::optional<MouseHit> hitTest(const std::vector<MouseArea>& areas, int x, int y);

// What our host does with a knob event (gauge::event): course -1 degree or +1
// degree, within 0..359.
inline constexpr std::uint32_t CourseVariable = gauge::var::Course;
// Applies the event to the variables; false for an event our host gives no meaning.
bool applyEvent(Variables& variables, std::uint32_t eventId);

}  // namespace host
