// Clicks on a running gauge: a design-pixel point goes through the gauge's own
// mouse area list, and the event of the box it hits is applied to the host's
// variables (for this kind of gauge: the course knob, see mouse.h).
#pragma once

#include <cstdint>
#include <vector>

#include "host/play/mouse.h"
#include "host/play/hosted_gauge.h"

namespace host {

struct ClickResult {
    int x = 0, y = 0;
    bool hit = false;            // an active box lies under the point
    MouseArea box{};             // that box, and the innermost opened area around it
    MouseArea area{};
    bool applied = false;        // our host gives the box's event a meaning
    double courseBefore = 0.0, courseAfter = 0.0;

    std::int32_t cursorId() const { return box.record.cursorId; }
    std::uint32_t helpId() const { return area.record.helpId; }
    std::uint32_t eventId() const { return box.record.eventId; }
};

class Clicker {
public:
    // Reads the areas that the gauge has set up; the gauge must be installed.
    explicit Clicker(HostedGauge& hosted);

    // What lies under the point (box, area, cursor, event) without applying the event.
    ClickResult point(int x, int y) const;
    // The same, with the event applied to the hosted gauge's variables.
    ClickResult click(int x, int y);
    const std::vector<MouseArea>& areas() const { return areas_; }

private:
    HostedGauge& hosted_;
    std::vector<MouseArea> areas_;
};

}  // namespace host
