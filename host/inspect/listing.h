// What a module holds, as a panel designer reads it: the linkage, the import table,
// the gauge header, the element chain with its inputs, the failure lists, the mouse
// areas and the exports. One JSON document carries it all; the text form is printed
// from that document, so both always say the same.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "host/play/session.h"

namespace host {

// Reads the session's records and directories, then installs the gauge against the
// session's host (the mouse areas reach a host only through SetUpMouseAreas), reads
// the list it was given, and kills the gauge again. Offsets are from the image base.
// Keys in the order listed, which is the reading order of the text form.
using json = nlohmann::ordered_json;

json listModule(GaugeSession& session);

// The mouse area list at `list` as the listing's "mouseAreas" entry: its offset and entries.
json mouseAreasJson(const ImageView& image, const gauge::MouseRect* list);

std::string listingText(const json& listing);

}  // namespace host
