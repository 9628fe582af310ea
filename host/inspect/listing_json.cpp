// The listing printed as JSON.
#include "host/inspect/listing.h"

namespace host {

using namespace gauge;

namespace {

// Offset of a pointer from the image base, or null for a null pointer.
json offsetOf(const ImageView& image, const void* pointer)
{
    // Both branches are wrapped as json because a conditional needs one common type. The null test
    // comes first, so no offset is computed for a null pointer.
    return pointer == nullptr ? json(nullptr) : json(image.rva(pointer));
}

// Empty inputs are listed too, marked by "empty". The variable number is read before anything
// looks at that mark, so `input.var` must point to a record even for an empty input.
json inputJson(const ImageView& image, const Input& input)
{
    json out = {
        {"name", input.name()},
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

// The field's form decides which type is read and whether there are one or two values; the last
// argument of recordValue picks the first or second of a pair. Floats are widened to double
// unrounded, so a stored 0.1f prints as 0.10000000149011612 here, where the text shows 0.1.
json fieldJson(const ElementHeader& head, const RecordField& field)
{
    switch (field.form) {
    case RecordField::Form::FloatPair:
        return {static_cast<double>(recordValue<float>(head, field.offset, 0)),
                static_cast<double>(recordValue<float>(head, field.offset, 1))};
    case RecordField::Form::IntPair:
        return {recordValue<std::int32_t>(head, field.offset, 0), recordValue<std::int32_t>(head, field.offset, 1)};
    case RecordField::Form::Unsigned:
        return recordValue<std::uint32_t>(head, field.offset);
    }
    // Reached only for a form that the switch does not name; a new form needs its own case above
    // or it prints as null.
    return nullptr;
}

// The header fields are the same for every kind, and the pivot is written even for kinds whose
// text leaves it out.
json elementJson(const ImageView& image, const Element& element)
{
    const ElementHeader& head = *element.head;
    const KindEntry& kind = kindOf(head);
    json out = {
        {"position", element.position},
        {"offset", image.rva(element.head)},
        {"kind", kind.name},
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
    // The fields particular to a kind come from its table and are added as keys of the element
    // itself, after the inputs. A key there must differ from those above, or it would replace
    // their value.
    for (const RecordField& field : kind.fields())
        out[field.key] = fieldJson(head, field);
    return out;
}

// listingJson calls this only when the gauge has set up a list, and prints null otherwise.
json mouseJson(const ImageView& image, const InstalledMouseAreas& mouse)
{
    json entries = json::array();
    for (const MouseArea& area : mouse.areas) {
        json entry = {
            {"entry", area.entry},
            {"kind", areaKindName(area.kind)},
            {"depth", area.depth},
        };
        // A CloseArea entry carries only its number, kind and depth. For the others the position
        // and size are taken from the area as read, while the ids, mask and routine come straight
        // from its record.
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

// Without an export directory the module name is null, but the other keys are still written, so
// the document keeps its shape. The import directory is placed here as well, as a bare offset and
// size.
json exportsJson(const ExportDirectory& pe, const DataDirectory& imports)
{
    json entries = json::array();
    for (const ExportEntry& entry : pe.entries) {
        entries.push_back(
            {{"ordinal", entry.ordinal}, {"name", entry.name}, {"offset", entry.rva}, {"kind", exportKindName(entry)}});
    }
    return {
        {"moduleName", pe.present ? json(pe.moduleName) : json(nullptr)},
        {"ordinalBase", pe.ordinalBase},
        {"entries", entries},
        {"importDirectory", {{"offset", imports.rva}, {"size", imports.size}}},
    };
}

}  // namespace

// Reads the list afresh, so a caller that holds only the image and the pointer gets the same form
// as in the full listing.
json mouseAreasJson(const ImageView& image, const MouseRect* list)
{
    return mouseJson(image, installedMouseAreas(image, list));
}

// Each part is built on its own and the document is put together at the end, where the order of
// the keys is fixed. The linkage and header are followed without a test, so the records must have
// been read successfully before.
json listingJson(const ModuleListing& listing)
{
    const GaugeModule& module = listing.module;
    const GaugeRecords& records = listing.records;
    const ImageView& image = listing.image();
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

    // Lists start as explicit arrays, so that one with no entries prints as [] and not as null.
    json imports = json::array();
    for (const ImportEntry* entry : records.imports)
        imports.push_back({{"offset", image.rva(entry)}, {"importId", entry->importId}});

    const GaugeHeader& header = *records.header;
    json routines = json::object();
    // A routine whose code pointer is null keeps its key, with null as its value.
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
        // A list shared by elements 2 and 5 appears once, with "usedBy" [2, 5]; the elements refer
        // to it by the same offset in their "failures".
        failureLists.push_back(
            {{"offset", image.rva(list.address)}, {"records", entries}, {"usedBy", listing.usersOf(list)}});
    }

    const ModuleSize& size = listing.size;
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
        {"mouseAreas", listing.mouse.list == nullptr ? json(nullptr) : mouseJson(image, listing.mouse)},
        {"exports", exportsJson(module.pe().exports().get(), headers.imports)},
    };
}

}  // namespace host
