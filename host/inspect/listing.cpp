#include "host/inspect/listing.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/inspect/size.h"
#include "host/pe/text.h"

namespace host {

using namespace gauge;

namespace {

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

// Offset of a pointer from the image base, or null for a null pointer.
json offsetOf(const ImageView& image, const void* pointer)
{
    return pointer == nullptr ? json(nullptr) : json(image.rva(pointer));
}

json inputJson(const ImageView& image, const Input& input)
{
    json out = {
        {"name", input.name},
        {"empty", input.empty()},
        {"varId", input.var->varId},
        {"transform", offsetOf(image, reinterpret_cast<const void*>(input.transform))},
    };
    if (input.kind == InputKind::Scaled)
        out["scale"] = input.scale;
    else if (input.kind == InputKind::Ranged)
        out["range"] = {input.minValue, input.maxValue};
    return out;
}

json elementJson(const ImageView& image, const Element& element)
{
    const ElementHeader& head = *element.head;
    json out = {
        {"position", element.position},
        {"offset", image.rva(element.head)},
        {"kind", kindName(head.kind)},
        {"bitmapId", head.bitmapId},
        {"posX", head.posX},
        {"posY", head.posY},
        {"pivotX", head.pivotX},
        {"pivotY", head.pivotY},
        {"drawFlags", head.drawFlags},
        {"failures", offsetOf(image, head.failures)},
        {"next", offsetOf(image, head.next)},
        {"inputs", json::array()},
    };
    for (const Input& input : element.inputs)
        out["inputs"].push_back(inputJson(image, input));
    if (head.kind == SpriteKind) {
        const auto* sprite = as<SpriteElement>(element);
        out["imageScale"] = {sprite->imageScaleX, sprite->imageScaleY};
        out["spriteParams"] = {sprite->spriteParamA, sprite->spriteParamB};
    } else if (head.kind == IconKind) {
        out["imageCount"] = as<IconElement>(element)->imageCount;
    }
    return out;
}

json mouseJson(const ImageView& image, const InstalledMouseAreas& mouse)
{
    json entries = json::array();
    for (const MouseArea& area : mouse.areas) {
        json entry = {
            {"entry", area.entry},
            {"kind", areaKindName(area.kind)},
            {"depth", area.depth},
        };
        if (area.kind != CloseArea) {
            entry["wholeGauge"] = area.wholeGauge();
            entry["x"] = area.x;
            entry["y"] = area.y;
            entry["width"] = area.width;
            entry["height"] = area.height;
            entry["cursorId"] = area.record.cursorId;
            entry["helpId"] = area.record.helpId;
            entry["eventMask"] = area.record.eventMask;
            entry["eventId"] = area.record.eventId;
            entry["mouseRoutine"] = area.record.mouseRoutine;
        }
        entries.push_back(entry);
    }
    return {{"offset", image.rva(mouse.list)}, {"entries", entries}};
}

json exportsJson(const ExportDirectory& pe, const DataDirectory& imports)
{
    json entries = json::array();
    for (const ExportEntry& entry : pe.entries) {
        entries.push_back({{"ordinal", entry.ordinal},
                           {"name", entry.name},
                           {"offset", entry.rva},
                           {"kind", entry.forwarded ? "forwarder" : entry.code ? "code" : "data"}});
    }
    return {
        {"moduleName", pe.present ? json(pe.moduleName) : json(nullptr)},
        {"ordinalBase", pe.ordinalBase},
        {"entries", entries},
        {"importDirectory", {{"offset", imports.rva}, {"size", imports.size}}},
    };
}

// ---------------------------------------------------------------- text

std::string offsetText(const json& offset)
{
    return offset.is_null() ? "null" : "+" + hex(offset.get<std::uint32_t>());
}

// Doubles to their full precision; `digits` 7 for values that the record holds as floats.
std::string number(const json& value, int digits = 17)
{
    if (value.is_number_float()) {
        char text[40];
        const double x = value.get<double>();
        std::snprintf(text, sizeof text, "%.*g", digits < 15 ? digits : 15, x);
        if (digits > 15 && std::strtod(text, nullptr) != x)
            std::snprintf(text, sizeof text, "%.*g", digits, x);
        return text;
    }
    return value.dump();
}

void inputText(std::ostream& out, const json& input)
{
    out << "      " << input["name"].get<std::string>() << " input: ";
    if (input["empty"].get<bool>()) {
        out << "empty\n";
        return;
    }
    out << "variable " << input["varId"] << ", transform " << offsetText(input["transform"]);
    if (input.contains("scale"))
        out << ", scale " << number(input["scale"]);
    if (input.contains("range"))
        out << ", range " << number(input["range"][0]) << " to " << number(input["range"][1]);
    out << "\n";
}

void areaText(std::ostream& out, const json& area)
{
    out << "  " << std::string(2 * area["depth"].get<int>(), ' ') << area["entry"] << " "
        << area["kind"].get<std::string>();
    if (area["kind"] == "CloseArea") {
        out << "\n";
        return;
    }
    if (area["wholeGauge"].get<bool>()) {
        out << "  the whole gauge";
    } else {
        const int x = area["x"], y = area["y"], width = area["width"], height = area["height"];
        out << "  columns " << x << "-" << x + width - 1 << ", rows " << y << "-" << y + height - 1;
    }
    if (area["cursorId"].get<int>() != -1)
        out << ", cursor " << area["cursorId"];
    if (area["helpId"].get<std::uint32_t>() != 0)
        out << ", help " << area["helpId"];
    if (area["eventMask"].get<std::uint32_t>() != 0 || area["eventId"].get<std::uint32_t>() != 0)
        out << ", event mask " << hex(area["eventMask"]) << ", event " << hex(area["eventId"]);
    if (area["mouseRoutine"].get<std::uint32_t>() != 0)
        out << ", routine " << hex(area["mouseRoutine"]);
    out << "\n";
}

std::string ratioText(const json& ratio)
{
    char text[24];
    std::snprintf(text, sizeof text, "%.4f", ratio.get<double>());
    return text;
}

}  // namespace

InstalledMouseAreas installedMouseAreas(const ImageView& image, const MouseRect* list)
{
    return {list, list ? readMouseAreas(image, list) : std::vector<MouseArea>{}};
}

json mouseAreasJson(const ImageView& image, const MouseRect* list)
{
    return mouseJson(image, installedMouseAreas(image, list));
}

json listModule(const GaugeModule& module, const GaugeRecords& records, const InstalledMouseAreas& mouse)
{
    const ImageView& image = module.image();
    const PeHeaders& headers = module.pe().headers();

    json linkage = {
        {"offset", image.rva(records.linkage)},
        {"moduleId", records.linkage->moduleId},
        {"moduleInit", offsetOf(image, reinterpret_cast<const void*>(records.linkage->moduleInit))},
        {"moduleDeinit", offsetOf(image, reinterpret_cast<const void*>(records.linkage->moduleDeinit))},
        {"reserved", records.linkage->reserved},
        {"gaugeTable", json::array()},
    };
    for (const GaugeHeader* header : records.gaugeTable)
        linkage["gaugeTable"].push_back(image.rva(header));

    json imports = json::array();
    for (const ImportEntry* entry : records.imports)
        imports.push_back({{"offset", image.rva(entry)}, {"importId", entry->importId}});

    const GaugeHeader& header = *records.header;
    json routines = json::object();
    for (const GaugeRoutine& routine : gaugeRoutines(header))
        routines[routine.name] = offsetOf(image, routine.code);
    json gauge = {
        {"offset", image.rva(&header)},
        {"headerVersion", header.headerVersion},
        {"name", records.gaugeName},
        {"elements", image.rva(header.elements)},
        {"routines", routines},
        {"reservedWord", header.reservedWord},
        {"designWidth", header.designWidth},
        {"reservedTail", header.reservedTail},
    };

    json chain = json::array();
    for (const Element& element : records.chain)
        chain.push_back(elementJson(image, element));

    json failureLists = json::array();
    for (const FailureList& list : records.failureLists) {
        json entries = json::array();
        for (const FailureRecord& record : list.records)
            entries.push_back({{"failureId", record.failureId}, {"action", record.action}});
        json usedBy = json::array();
        for (const Element& element : records.chain) {
            if (element.head->failures == list.address)
                usedBy.push_back(element.position);
        }
        failureLists.push_back({{"offset", image.rva(list.address)}, {"records", entries}, {"usedBy", usedBy}});
    }

    const ModuleSize size = moduleSize(module);
    return {
        {"module", module.path()},
        {"size", {{"fileBytes", size.fileBytes}, {"resourceBytes", size.resourceBytes}, {"ratio", size.ratio()}}},
        {"imageSize", image.size()},
        {"entryPoint", headers.entryPoint},
        {"linkage", linkage},
        {"imports", imports},
        {"gauge", gauge},
        {"chain", chain},
        {"failureLists", failureLists},
        {"mouseAreas", mouse.list == nullptr ? json(nullptr) : mouseJson(image, mouse)},
        {"exports", exportsJson(module.pe().exports().get(), headers.imports)},
    };
}

std::string listingText(const json& listing)
{
    std::ostringstream out;
    out << listing["module"].get<std::string>() << "\n"
        << "  file " << listing["size"]["fileBytes"] << " bytes, resources " << listing["size"]["resourceBytes"]
        << " bytes: " << ratioText(listing["size"]["ratio"]) << " x the resources\n"
        << "  image " << hex(listing["imageSize"]) << " bytes, entry routine at "
        << offsetText(listing["entryPoint"]) << "; offsets below are from the image base\n\n";

    const json& linkage = listing["linkage"];
    out << "Linkage at " << offsetText(linkage["offset"]) << "\n"
        << "  moduleId      " << hex(linkage["moduleId"]) << " (" << linkage["moduleId"] << ")\n"
        << "  moduleInit    " << offsetText(linkage["moduleInit"]) << "\n"
        << "  moduleDeinit  " << offsetText(linkage["moduleDeinit"]) << "\n"
        << "  reserved      " << linkage["reserved"][0] << ", " << linkage["reserved"][1] << ", "
        << linkage["reserved"][2] << "\n"
        << "  gaugeTable   ";
    for (const json& entry : linkage["gaugeTable"])
        out << " " << offsetText(entry);
    out << ", then null\n\n";

    out << "ImportTable\n";
    for (const json& entry : listing["imports"]) {
        out << "  " << offsetText(entry["offset"]) << "  importId " << entry["importId"]
            << (entry["importId"] == HostServicesImportId ? " (the host's service table)" : "") << "\n";
    }
    out << "  then the end entry\n\n";

    const json& gauge = listing["gauge"];
    out << "Gauge \"" << gauge["name"].get<std::string>() << "\", header at " << offsetText(gauge["offset"]) << "\n"
        << "  headerVersion " << gauge["headerVersion"] << ", designWidth " << gauge["designWidth"]
        << ", elements " << offsetText(gauge["elements"]) << "\n"
        << "  routines:";
    for (const auto& routine : gauge["routines"].items())
        out << " " << routine.key() << " " << offsetText(routine.value());
    out << "\n  reservedWord " << gauge["reservedWord"] << ", reservedTail " << gauge["reservedTail"].dump() << "\n\n";

    out << "Element chain, in drawing order (" << listing["chain"].size()
        << " elements; failures as failure/action)\n";
    for (const json& element : listing["chain"]) {
        out << "  " << element["position"] << ". " << element["kind"].get<std::string>() << " at "
            << offsetText(element["offset"]) << ": bitmap " << element["bitmapId"] << ", placed at ("
            << element["posX"] << ", " << element["posY"] << ")";
        if (element["kind"] == kindName(SpriteKind))
            out << ", pivot (" << element["pivotX"] << ", " << element["pivotY"] << ")";
        out << ", drawFlags " << hex(element["drawFlags"]) << ", failures " << offsetText(element["failures"]);
        for (const json& list : listing["failureLists"]) {
            if (list["offset"] != element["failures"])
                continue;
            const char* separator = " (";
            for (const json& record : list["records"]) {
                out << separator << record["failureId"] << "/" << record["action"];
                separator = ", ";
            }
            out << (list["records"].empty() ? " (none)" : ")");
        }
        out << "\n";
        for (const json& input : element["inputs"])
            inputText(out, input);
        if (element.contains("imageScale"))
            out << "      image scale " << number(element["imageScale"][0], 7) << " x " << number(element["imageScale"][1], 7)
                << ", params " << element["spriteParams"][0] << ", " << element["spriteParams"][1] << "\n";
        if (element.contains("imageCount"))
            out << "      images " << element["imageCount"] << "\n";
    }
    out << "\n";

    out << "Failure lists\n";
    for (const json& list : listing["failureLists"]) {
        out << "  " << offsetText(list["offset"]) << ":";
        for (const json& record : list["records"])
            out << " failure " << record["failureId"] << " action " << record["action"] << ";";
        out << " used by elements";
        for (const json& position : list["usedBy"])
            out << " " << position;
        out << "\n";
    }
    out << "\n";

    const json& mouse = listing["mouseAreas"];
    if (mouse.is_null()) {
        out << "Mouse areas: the gauge set up none while installing\n\n";
    } else {
        out << "Mouse areas at " << offsetText(mouse["offset"]) << ", in design pixels\n";
        for (const json& area : mouse["entries"])
            areaText(out, area);
        out << "\n";
    }

    const json& exports = listing["exports"];
    if (exports["moduleName"].is_null()) {
        out << "Exports: none\n";
    } else {
        out << "Exports of \"" << exports["moduleName"].get<std::string>() << "\", ordinal base "
            << exports["ordinalBase"] << "\n";
        for (const json& entry : exports["entries"]) {
            out << "  @" << entry["ordinal"] << " " << (entry["name"] == "" ? "(no name)" : entry["name"].get<std::string>())
                << ", " << entry["kind"].get<std::string>() << " at " << offsetText(entry["offset"]) << "\n";
        }
    }
    const json& imported = exports["importDirectory"];
    if (imported["offset"] == 0 && imported["size"] == 0)
        out << "Imports: none\n";
    else
        out << "Imports: a directory at " << offsetText(imported["offset"]) << ", " << imported["size"] << " bytes\n";
    return out.str();
}

}  // namespace host
