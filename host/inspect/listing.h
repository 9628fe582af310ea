// What a module holds, as a panel designer reads it: the linkage, the import table,
// the gauge header, the element chain with its inputs, the failure lists, the mouse
// areas and the exports. One JSON document carries it all; the text form is printed
// from that document, so both always say the same.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/load/module.h"
#include "host/load/mouse_areas.h"
#include "host/load/records.h"

namespace host {

// The mouse areas of an installed gauge: the list it gave SetUpMouseAreas, read;
// none where it set up no list.
struct InstalledMouseAreas {
    const gauge::MouseRect* list = nullptr;
    std::vector<MouseArea> areas;
};

// The list at `list` (null: none) read.
InstalledMouseAreas installedMouseAreas(const ImageView& image, const gauge::MouseRect* list);

// The listing of a module's records, directories and mouse areas, as read already
// (the mouse areas reach a host only through SetUpMouseAreas, so whoever lists
// them has installed the gauge). Offsets are from the image base. Keys in the
// order listed, which is the reading order of the text form.
using json = nlohmann::ordered_json;

json listModule(const GaugeModule& module, const GaugeRecords& records, const InstalledMouseAreas& mouse);

// The mouse area list at `list` as the listing's "mouseAreas" entry: its offset and entries.
json mouseAreasJson(const ImageView& image, const gauge::MouseRect* list);

std::string listingText(const json& listing);

}  // namespace host
