// What a module holds, as a panel designer reads it: the linkage, the import table,
// the gauge header, the element chain with its inputs, the failure lists, the mouse
// areas and the exports. The listing is those records as read; its JSON document
// and its text are two printings of it, so both always say the same.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/inspect/size.h"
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

// A module's records, directories and mouse areas, as read already (the mouse
// areas reach a host only through SetUpMouseAreas, so whoever lists them has
// installed the gauge). The module and its records must outlive the listing.
struct ModuleListing {
    const GaugeModule& module;
    const GaugeRecords& records;
    InstalledMouseAreas mouse;
    ModuleSize size;

    const ImageView& image() const { return module.image(); }
    // Offset of a pointer into the image, from its base.
    std::uint32_t offset(const void* pointer) const { return image().rva(pointer); }
    // The positions of the elements that name a failure list.
    std::vector<int> usersOf(const FailureList& list) const;
};

ModuleListing listModule(const GaugeModule& module, const GaugeRecords& records, InstalledMouseAreas mouse);

const char* areaKindName(std::uint32_t kind);
// "code", "data" or "forwarder".
const char* exportKindName(const ExportEntry& entry);

// The listing as JSON: offsets from the image base, keys in the order listed,
// which is the reading order of the text.
using json = nlohmann::ordered_json;
json listingJson(const ModuleListing& listing);

// The mouse area list at `list` as the listing's "mouseAreas" entry: its offset and entries.
json mouseAreasJson(const ImageView& image, const gauge::MouseRect* list);

std::string listingText(const ModuleListing& listing);

}  // namespace host
