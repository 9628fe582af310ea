/*
 * Binds a module and its records by reference to the mouse areas read from its image and to its
 * measured size, which gives both printings one source. It also holds the lookups they share:
 * names for kinds, and the elements that use a failure list.
 */
#include "host/inspect/listing.h"

namespace host {

using namespace gauge;

InstalledMouseAreas installedMouseAreas(const ImageView& image, const MouseRect* list)
{
    return {list, list ? readMouseAreas(image, list) : std::vector<MouseArea>{}};
}

ModuleListing listModule(const GaugeModule& module, const GaugeRecords& records, InstalledMouseAreas mouse)
{
    return {module, records, std::move(mouse), moduleSize(module)};
}

std::vector<int> ModuleListing::usersOf(const FailureList& list) const
{
    std::vector<int> positions;
    for (const Element& element : records.chain) {
        // Lists are matched by address, so two lists with equal records keep separate users.
        if (element.head->failures == list.address)
            positions.push_back(element.position);
    }
    return positions;
}

const char* areaKindName(std::uint32_t kind)
{
    switch (kind) {
    case EndList: return "EndList";
    case OpenArea: return "OpenArea";
    case ActiveBox: return "ActiveBox";
    case CloseArea: return "CloseArea";
    default: return "unknown";
    }
}

const char* exportKindName(const ExportEntry& entry)
{
    return entry.forwarded ? "forwarder" : entry.code ? "code" : "data";
}

}  // namespace host
