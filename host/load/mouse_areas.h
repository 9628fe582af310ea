// A gauge's mouse area list, read from the nested list whose address the gauge
// hands to SetUpMouseAreas: each entry checked, with its box in design pixels of
// the whole gauge, and the nesting checked to balance.
#pragma once

#include <vector>

#include "contract/linkage.h"
#include "host/load/problems.h"
#include "host/pe/image.h"

namespace host {

// One entry of the list with its box in design pixels of the whole gauge.
struct MouseArea {
    int entry;           // index in the list
    gauge::AreaKind kind;
    int depth;           // 0 for a top-level area
    int x, y, width, height;  // absolute; an opened area of all zeros spans the whole gauge
    gauge::MouseRect record;
    bool wholeGauge() const { return record.boxWidth == 0 && record.boxHeight == 0 && kind == gauge::OpenArea; }
};

// Reads the list that starts at `list` up to its EndList; the close entries are
// kept, the end entry is not. The first problem goes to `sink` (record "mouse area
// list at +OFFSET") and ends the reading, with the entries read before it.
std::vector<MouseArea> readMouseAreas(const ImageView& image, const gauge::MouseRect* list, ProblemSink& sink);

// The readers' reading: a problem is a ModuleError.
std::vector<MouseArea> readMouseAreas(const ImageView& image, const gauge::MouseRect* list);

}  // namespace host
