// The mouse areas drawn over a design picture, for designers: each active box
// outlined with its cursor and event written inside it, each open area (other
// than the whole gauge's) outlined in a second colour.
#pragma once

#include <vector>

#include "host/draw/canvas.h"
#include "host/load/mouse_areas.h"

namespace host {

inline constexpr Rgba AreaOutline{0, 230, 255, 255};  // an open area
inline constexpr Rgba BoxOutline{255, 0, 220, 255};   // an active box

// Outlines each area on its own edge pixels (the first and last row and column it
// covers, in a picture of the design size); boxes are drawn after areas, so a box's
// edge shows where they share one. A picture of another size gets the areas scaled
// from `design` to its size.
void drawMouseAreas(Canvas& picture, const std::vector<MouseArea>& areas, PanelSize design);

}  // namespace host
