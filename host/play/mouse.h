// A gauge's mouse areas, read from its nested list, and our host's hit test and
// meaning of the course knob's events.
#pragma once

#include <optional>
#include <vector>

#include "contract/linkage.h"
#include "host/pe/image.h"
#include "host/play/variables.h"

namespace host {

// One entry of the list with its box in design pixels of the whole gauge.
struct MouseArea {
    int entry;           // index in the list
    gauge::AreaKind kind;
    int depth;           // 0 for a top-level area
    int parent;          // entry of the enclosing area, -1 at the top
    int x, y, width, height;  // absolute; an opened area of all zeros spans the whole gauge
    gauge::MouseRect record;
    bool wholeGauge() const { return record.boxWidth == 0 && record.boxHeight == 0 && kind == gauge::OpenArea; }
};

// Reads the list that starts at `list` up to its EndList, checking each entry and
// the nesting; the close entries are kept, the end entry is not.
std::vector<MouseArea> readMouseAreas(const ImageView& image, const gauge::MouseRect* list);

struct MouseHit {
    const MouseArea* box;   // the active box under the point
    const MouseArea* area;  // the innermost opened area around it
};

// The active box under a design-pixel point, if any.
std::optional<MouseHit> hitTest(const std::vector<MouseArea>& areas, int x, int y);

// What our host does with a knob event: course -1 degree or +1 degree, within 0..359.
inline constexpr std::uint32_t CourseDownEvent = 0x1007E;
inline constexpr std::uint32_t CourseUpEvent = 0x1007F;
inline constexpr std::uint32_t CourseVariable = gauge::var::Course;
// Applies the event to the variables; false for an event our host gives no meaning.
bool applyEvent(Variables& variables, std::uint32_t eventId);

}  // namespace host
