// The listing printed as text, in the order of its JSON document.
#include "host/inspect/listing.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/pe/text.h"

namespace host {

using namespace gauge;

namespace {

// The plus sign marks an offset from the image base and sets it apart from plain hex values such
// as flags and masks.
std::string offsetText(std::uint32_t offset)
{
    return "+" + hex(offset);
}

std::string offsetText(const ImageView& image, const void* pointer)
{
    return pointer == nullptr ? "null" : offsetText(image.rva(pointer));
}

// A double to its full precision; `digits` 7 for values that the record holds as floats.
std::string number(double x, int digits = 17)
{
    // The longest output, 17 digits with sign and exponent, takes 24 characters and fits.
    char text[40];
    // Fifteen digits are tried first, and 17 are used only if the shorter text does not read back
    // as the same double. So 0.1 stays "0.1" and not "0.10000000000000001", while 0.1 + 0.2
    // becomes "0.30000000000000004". With `digits` at 7 the second step is skipped.
    std::snprintf(text, sizeof text, "%.*g", digits < 15 ? digits : 15, x);
    if (digits > 15 && std::strtod(text, nullptr) != x)
        std::snprintf(text, sizeof text, "%.*g", digits, x);
    return text;
}

void inputText(std::ostream& out, const ImageView& image, const Input& input)
{
    out << "      " << input.name() << " input: ";
    // The text stops here for an empty input, whereas the JSON still gives its variable, transform
    // and any scale or range.
    if (input.empty()) {
        out << "empty\n";
        return;
    }
    out << "variable " << input.var->varId << ", transform "
        << offsetText(image, reinterpret_cast<const void*>(input.transform));
    if (input.kind == InputKind::Scaled)
        out << ", scale " << number(input.scale);
    else if (input.kind == InputKind::Ranged)
        out << ", range " << number(input.minValue) << " to " << number(input.maxValue);
    out << "\n";
}

// Floats are printed to 7 digits, because more would show the error of the widening: 0.1f would
// read 0.10000000149011612. The text between the two values of a pair comes from the field table.
std::string fieldText(const ElementHeader& head, const RecordField& field)
{
    const std::string label = std::string(field.label) + " ";
    switch (field.form) {
    case RecordField::Form::FloatPair:
        return label + number(recordValue<float>(head, field.offset, 0), 7) + field.separator +
               number(recordValue<float>(head, field.offset, 1), 7);
    case RecordField::Form::IntPair:
        return label + std::to_string(recordValue<std::int32_t>(head, field.offset, 0)) + field.separator +
               std::to_string(recordValue<std::int32_t>(head, field.offset, 1));
    case RecordField::Form::Unsigned:
        return label + std::to_string(recordValue<std::uint32_t>(head, field.offset));
    }
    return label;
}

void elementText(std::ostream& out, const ModuleListing& listing, const Element& element)
{
    const ImageView& image = listing.image();
    const ElementHeader& head = *element.head;
    const KindEntry& kind = kindOf(head);
    out << "  " << element.position << ". " << kind.name << " at " << offsetText(listing.offset(&head))
        << ": bitmap " << head.bitmapId << ", placed at (" << head.posX << ", " << head.posY << ")";
    // The pivot is shown only for kinds that turn about it; the JSON gives it for all.
    if (kind.pivoted)
        out << ", pivot (" << head.pivotX << ", " << head.pivotY << ")";
    out << ", drawFlags " << hex(head.drawFlags) << ", failures " << offsetText(image, head.failures);
    // The element holds only the address of its failure list, so the list read from that address
    // is looked up here to print its records beside the element. A null pointer matches nothing
    // and leaves just the word "null".
    for (const FailureList& list : listing.records.failureLists) {
        if (head.failures == nullptr || list.address != head.failures)
            continue;
        // The first separator opens the bracket and later ones are commas, giving for example "
        // (3/1, 4/2)". With no records the bracket is never opened, so the closing step writes "
        // (none)" whole.
        const char* separator = " (";
        for (const FailureRecord& record : list.records) {
            out << separator << record.failureId << "/" << record.action;
            separator = ", ";
        }
        out << (list.records.empty() ? " (none)" : ")");
    }
    out << "\n";
    for (const Input& input : element.inputs)
        inputText(out, image, input);
    // Tested first so that a kind without fields of its own adds no blank line. The first
    // separator is the indent, the later ones commas.
    if (!kind.fields().empty()) {
        const char* separator = "      ";
        for (const RecordField& field : kind.fields()) {
            out << separator << fieldText(head, field);
            separator = ", ";
        }
        out << "\n";
    }
}

void areaText(std::ostream& out, const MouseArea& area)
{
    // Each level of nesting indents by two more spaces, so an area at depth 2 starts four spaces
    // further in.
    out << "  " << std::string(2 * area.depth, ' ') << area.entry << " " << areaKindName(area.kind);
    if (area.kind == CloseArea) {
        out << "\n";
        return;
    }
    // Both ends are inclusive, hence the minus one: x 10 with width 20 covers columns 10-29.
    if (area.wholeGauge())
        out << "  the whole gauge";
    else
        out << "  columns " << area.x << "-" << area.x + area.width - 1 << ", rows " << area.y << "-"
            << area.y + area.height - 1;
    const MouseRect& record = area.record;
    // From here on a cursor of -1 and zeros in the other fields are left out of the line; the JSON
    // prints them as they are.
    if (record.cursorId != -1)
        out << ", cursor " << record.cursorId;
    if (record.helpId != 0)
        out << ", help " << record.helpId;
    // Mask and event are printed together as soon as either is set, so a zero beside a nonzero
    // partner stays visible.
    if (record.eventMask != 0 || record.eventId != 0)
        out << ", event mask " << hex(record.eventMask) << ", event " << hex(record.eventId);
    if (record.mouseRoutine != 0)
        out << ", routine " << hex(record.mouseRoutine);
    out << "\n";
}

std::string ratioText(double ratio)
{
    char text[24];
    std::snprintf(text, sizeof text, "%.4f", ratio);
    return text;
}

// Prints everything that comes before the chain: file and image sizes, linkage, import table and
// gauge header. The linkage and header pointers are followed untested, so they must be set.
void headText(std::ostream& out, const ModuleListing& listing)
{
    const GaugeRecords& records = listing.records;
    const ImageView& image = listing.image();
    out << listing.module.path() << "\n"
        << "  file " << listing.size.fileBytes << " bytes, resources " << listing.size.resourceBytes
        << " bytes: " << ratioText(listing.size.ratio()) << " x the resources\n"
        << "  image " << hex(image.size()) << " bytes, entry routine at "
        << offsetText(listing.module.pe().headers().entryPoint) << "; offsets below are from the image base\n\n";

    const LinkageHead& linkage = *records.linkage;
    out << "Linkage at " << offsetText(listing.offset(&linkage)) << "\n"
        << "  moduleId      " << hex(linkage.moduleId) << " (" << linkage.moduleId << ")\n"
        << "  moduleInit    " << offsetText(image, reinterpret_cast<const void*>(linkage.moduleInit)) << "\n"
        << "  moduleDeinit  " << offsetText(image, reinterpret_cast<const void*>(linkage.moduleDeinit)) << "\n"
        << "  reserved      " << linkage.reserved[0] << ", " << linkage.reserved[1] << ", " << linkage.reserved[2]
        << "\n"
        << "  gaugeTable   ";
    // Every offset brings its own leading space, which is why the label above ends one space short
    // of the column used by the others.
    for (const GaugeHeader* header : records.gaugeTable)
        out << " " << offsetText(listing.offset(header));
    out << ", then null\n\n";

    // This is the gauge's own table of import ids. The import directory of the PE file is a
    // different thing and is printed at the end of the listing.
    out << "ImportTable\n";
    for (const ImportEntry* entry : records.imports) {
        out << "  " << offsetText(listing.offset(entry)) << "  importId " << entry->importId
            << (entry->importId == HostServicesImportId ? " (the host's service table)" : "") << "\n";
    }
    out << "  then the end entry\n\n";

    const GaugeHeader& gauge = *records.header;
    out << "Gauge \"" << records.gaugeName << "\", header at " << offsetText(listing.offset(&gauge)) << "\n"
        << "  headerVersion " << gauge.headerVersion << ", designWidth " << gauge.designWidth << ", elements "
        << offsetText(listing.offset(gauge.elements)) << "\n"
        << "  routines:";
    for (const GaugeRoutine& routine : gaugeRoutines(gauge))
        out << " " << routine.name << " " << offsetText(image, routine.code);
    out << "\n  reservedWord " << gauge.reservedWord << ", reservedTail [";
    // The length comes from the array itself, so the loop follows a change of its size.
    for (std::size_t i = 0; i < std::size(gauge.reservedTail); ++i)
        out << (i == 0 ? "" : ",") << gauge.reservedTail[i];
    out << "]\n\n";
}

}  // namespace

// All parts write to one stream, and the text is returned only when it is complete, so an
// exception on the way leaves no partial listing with the caller.
std::string listingText(const ModuleListing& listing)
{
    std::ostringstream out;
    headText(out, listing);
    const GaugeRecords& records = listing.records;
    out << "Element chain, in drawing order (" << records.chain.size() << " elements; failures as failure/action)\n";
    for (const Element& element : records.chain)
        elementText(out, listing, element);
    out << "\n";

    out << "Failure lists\n";
    for (const FailureList& list : records.failureLists) {
        out << "  " << offsetText(listing.offset(list.address)) << ":";
        for (const FailureRecord& record : list.records)
            out << " failure " << record.failureId << " action " << record.action << ";";
        out << " used by elements";
        // The users are found by searching the chain again for each list; the numbers are the
        // positions printed at the start of each element's entry.
        for (const int position : listing.usersOf(list))
            out << " " << position;
        out << "\n";
    }
    out << "\n";

    // Only a null list counts as none set up. A list that was set up but yielded no areas still
    // gets its heading and offset.
    if (listing.mouse.list == nullptr) {
        out << "Mouse areas: the gauge set up none while installing\n\n";
    } else {
        out << "Mouse areas at " << offsetText(listing.offset(listing.mouse.list)) << ", in design pixels\n";
        for (const MouseArea& area : listing.mouse.areas)
            areaText(out, area);
        out << "\n";
    }

    const ExportDirectory& exports = listing.module.pe().exports().get();
    if (!exports.present) {
        out << "Exports: none\n";
    } else {
        out << "Exports of \"" << exports.moduleName << "\", ordinal base " << exports.ordinalBase << "\n";
        // An export may have only an ordinal, so an empty name is replaced by a note.
        for (const ExportEntry& entry : exports.entries)
            out << "  @" << entry.ordinal << " " << (entry.name.empty() ? "(no name)" : entry.name) << ", "
                << exportKindName(entry) << " at " << offsetText(entry.rva) << "\n";
    }
    const DataDirectory& imported = listing.module.pe().headers().imports;
    // In a PE file an absent directory has both its address and its size at zero. If either is
    // nonzero, both are shown as they stand.
    if (imported.rva == 0 && imported.size == 0)
        out << "Imports: none\n";
    else
        out << "Imports: a directory at " << offsetText(imported.rva) << ", " << imported.size << " bytes\n";
    return out.str();
}

}  // namespace host
