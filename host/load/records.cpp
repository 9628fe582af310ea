/*
 * Reads a gauge module's records, from its import table and linkage down to the elements and their
 * failure lists, testing addresses against the image before the memory behind them is used. Walker
 * gathers the result in one GaugeRecords: the gauge table yields the header, and the header the
 * element chain. Problems go to the sink; if it returns, the walk goes on with what can still be
 * reached, so the records may be partial. walkRecords passes on the caller's sink, while
 * readRecords supplies one that throws.
 */
#include "host/load/records.h"

#include <set>

namespace host {

using namespace gauge;

namespace {

std::uint32_t address(const void* pointer)
{
    return ImageView::address(pointer);
}

// Good for one walk, as the result is moved out at its end. The module and the sink must outlive
// it, and the module must have both records, since they are dereferenced without a null test.
class Walker {
public:
    Walker(const GaugeModule& module, ProblemSink& sink) : image_(module.image()), sink_(sink)
    {
        records_.linkage = module.linkage();
        importTable_ = module.importTable();
    }

    GaugeRecords walk()
    {
        reached(records_.linkage);
        reached(importTable_);
        const bool importsEnded = imports();
        linkageRoutines();
        gaugeTable();
        if (records_.header != nullptr) {
            header();
            chain();
        }
        // Asked last, and only of a table read to its end entry: in a table cut short, the service
        // entry might merely not have been reached.
        if (importsEnded && records_.serviceImport == nullptr)
            report(problemAt({"ImportTable", "importId", "ImportTable"},
                             "has no entry for the host's service table (id 15)"));
        return std::move(records_);
    }

private:
    // Sets the flag on its own copy, as problemAt leaves it true. Under a sink that throws, this
    // does not return; under others the caller must itself leave or go on.
    void report(Problem problem, bool stopsReading = true)
    {
        problem.stopsReading = stopsReading;
        sink_.report(problem);
    }

    void reached(const void* record) { records_.recordAddresses.push_back(address(record)); }

    // Whether the table was read to its end entry.
    bool imports()
    {
        for (std::size_t i = 0;; ++i) {
            if (i == MaxImports) {
                report(problemAt({"ImportTable", "end", "ImportTable"},
                                 "has no end entry within " + std::to_string(MaxImports) + " entries"));
                return false;
            }
            const Place place{"ImportTable", "entry " + std::to_string(i), "ImportTable entry " + std::to_string(i)};
            ImportEntry* entry = importTable_ + i;
            if (auto problem = image_.dataProblem(address(entry), sizeof *entry, Access::Writable)) {
                report(problemAt(place, *problem));
                return false;
            }
            if (entry->importId == 0)
                return true;
            records_.imports.push_back(entry);
            if (entry->importId == HostServicesImportId)
                records_.serviceImport = entry;
        }
    }

    // The module's own routines, which this host never calls; a panel host may.
    void linkageRoutines()
    {
        for (const auto& [field, routine] : {std::pair{"moduleInit", records_.linkage->moduleInit},
                                             std::pair{"moduleDeinit", records_.linkage->moduleDeinit}}) {
            if (routine == nullptr)
                continue;
            // Does not stop the reading, since nothing later in the walk depends on these
            // routines.
            if (auto problem = image_.codeProblem(address(reinterpret_cast<const void*>(routine))))
                report(problemAt({"Linkage", field, std::string("Linkage.") + field}, *problem), false);
        }
    }

    void gaugeTable()
    {
        // The pointers start right behind the fixed part. GaugeModule checked no more than that
        // part, so each slot is checked here before it is read.
        auto* const* table = reinterpret_cast<GaugeHeader* const*>(
            reinterpret_cast<const unsigned char*>(records_.linkage) + LinkageFixedSize);
        const Place whole{"Linkage", "gaugeTable", "Linkage.gaugeTable"};
        for (std::size_t i = 0;; ++i) {
            if (i == MaxGauges) {
                report(problemAt(whole, "has no null end within " + std::to_string(MaxGauges) + " entries"));
                return;
            }
            const std::string field = "gaugeTable[" + std::to_string(i) + "]";
            const Place place{"Linkage", field, "Linkage." + field};
            if (auto problem = image_.dataProblem(address(table + i), sizeof *table, Access::ReadOnly)) {
                report(problemAt(place, *problem));
                return;
            }
            GaugeHeader* header = table[i];
            if (header == nullptr)
                break;
            // A bad pointer ends the table, but gauges found before it are kept, and the walk
            // still goes on to the first of them.
            if (auto problem = image_.dataProblem(address(header), sizeof *header, Access::ReadOnly)) {
                report(problemAt(place, *problem));
                return;
            }
            records_.gaugeTable.push_back(header);
            // Only the table's first gauge is walked further; the others are just listed.
            if (records_.header == nullptr)
                records_.header = header;
        }
        if (records_.gaugeTable.empty())
            report(problemAt(whole, "names no gauge"));
    }

    void header()
    {
        const GaugeHeader& header = *records_.header;
        reached(&header);
        if (header.headerVersion != HeaderVersion)
            report(problemAt({"GaugeHeader", "headerVersion", "GaugeHeader.headerVersion"},
                             "is " + std::to_string(header.headerVersion) + ", not " + std::to_string(HeaderVersion)),
                   false);
        const Reading<std::string> name = image_.text(header.gaugeName, MaxNameLength);
        if (name.ok()) {
            records_.gaugeName = name.value;
            reached(header.gaugeName);
        } else {
            report(problemAt({"GaugeHeader", "gaugeName", "GaugeHeader.gaugeName"}, name.problem));
        }
        for (const GaugeRoutine& routine : gaugeRoutines(header)) {
            if (auto problem = image_.codeProblem(address(routine.code)))
                report(problemAt({"GaugeHeader", routine.name, std::string("GaugeHeader.") + routine.name}, *problem));
        }
    }

    void chain()
    {
        const GaugeHeader* gauge = records_.header;
        std::set<const void*> visited;
        // Names the field that pointed to the current list, so that a bad pointer is reported
        // where it is stored, not where it leads. It moves on with each step of the chain.
        Place list{"GaugeHeader", "elements", "GaugeHeader.elements"};
        const ElementList* current = gauge->elements;
        if (auto problem = image_.dataProblem(address(current), sizeof *current, Access::ReadOnly)) {
            report(problemAt(list, *problem));
            return;
        }
        for (int position = 1; current != nullptr; ++position) {
            if (position > static_cast<int>(MaxElements)) {
                const std::string longer = "the chain is longer than " + std::to_string(MaxElements) + " elements";
                report(problemAt(list, longer,
                                 "the element chain is longer than " + std::to_string(MaxElements) + " elements"));
                return;
            }
            reached(current);
            const std::string element = "element " + std::to_string(position);
            if (current->entry == nullptr) {
                report(problemAt(list, "names a list that holds no element", list.name + " holds no element"));
                return;
            }
            if (current->end != nullptr)
                report(problemAt(list, "names a list of more than one element; this kind of gauge has one per list"),
                       false);
            ElementHeader* head = current->entry;
            // Only the common header is checked at first, because the record's full size is known
            // only once `kind` has been read from it.
            if (auto problem = image_.dataProblem(address(head), sizeof *head, Access::Writable)) {
                report(problemAt(list, "entry " + *problem, element + " " + *problem));
                return;
            }
            // Without this a cycle would be walked up to MaxElements and then reported as a chain
            // that is too long.
            if (!visited.insert(head).second) {
                report(problemAt(list, "leads back to an earlier element: the chain has a cycle"));
                return;
            }
            reached(head);
            // Counts elements that `chain` leaves out: if the second of three has an unknown kind,
            // this ends at 3 while `chain` holds positions 1 and 3.
            records_.elementsReached = position;

            std::string record = element;
            const KindEntry* kind = findKind(head->kind);
            bool whole = false;
            if (kind == nullptr) {
                report(problemAt({record, "kind", record}, "is " + std::to_string(head->kind) + ", not a known element kind",
                                 element + " has unknown kind " + std::to_string(head->kind)));
            } else {
                record = elementLabel(position, head->kind);
                const auto problem = image_.dataProblem(address(head), kind->size, Access::Writable);
                if (problem)
                    report(problemAt({record, "size", record}, *problem));
                whole = !problem;
            }
            if (head->gauge != gauge)
                report(problemAt({record, "gauge", element + ".gauge"}, "does not name the gauge header"));
            // The inputs lie behind the common header, so they are read only if the whole record
            // passed its check. The failure list and the next link are in the header itself and
            // can be followed either way.
            if (whole) {
                Element read{position, head, const_cast<ElementList*>(current), inputsOf(head)};
                for (const Input& input : read.inputs) {
                    if (input.transform == nullptr)
                        continue;
                    const std::string field = std::string(input.name()) + " input transform";
                    if (auto problem = image_.codeProblem(address(reinterpret_cast<const void*>(input.transform))))
                        report(problemAt({record, field, element + " " + field}, *problem));
                }
                records_.chain.push_back(std::move(read));
            }
            if (head->failures != nullptr)
                failures(record, element, head->failures);

            if (head->next == nullptr)
                return;
            list = {record, "next", element + ".next"};
            current = head->next;
            if (auto problem = image_.dataProblem(address(current), sizeof *current, Access::ReadOnly)) {
                report(problemAt(list, *problem));
                return;
            }
        }
    }

    // A failure list, read once however many elements name it, up to its end record.
    void failures(const std::string& record, const std::string& element, const FailureRecord* list)
    {
        // A list is recognised by its start address, so the problems of a shared one are reported
        // once.
        for (const FailureList& known : records_.failureLists) {
            if (known.address == list)
                return;
        }
        // Added before it is read, so that a list cut short is kept with its records so far and a
        // null `end`. The reference stays valid because no other list is added during the loop.
        FailureList& read = records_.failureLists.emplace_back(FailureList{list, {}, nullptr});
        const std::string name = element + ".failures";
        const std::string where = "failure list at " + image_.offsetText(list);
        for (std::size_t i = 0;; ++i) {
            const std::string index = "record " + std::to_string(i);
            if (i == MaxFailures) {
                report(problemAt({where, "end", name}, "has no end record within " + std::to_string(MaxFailures) + " records"));
                return;
            }
            // The first record is reached through the element, so a bad one is blamed on the
            // element's `failures` field; later ones are blamed on the list.
            const Place place = i == 0 ? Place{record, "failures", name + " " + index} : Place{where, index, name + " " + index};
            const FailureRecord* entry = list + i;
            if (auto problem = image_.dataProblem(address(entry), sizeof *entry, Access::ReadOnly)) {
                report(problemAt(place, *problem));
                return;
            }
            if (i == 0)
                reached(list);
            if (entry->failureId == 0) {
                read.end = entry;
                return;
            }
            read.records.push_back(*entry);
        }
    }

    const ImageView& image_;
    ProblemSink& sink_;
    ImportEntry* importTable_;
    GaugeRecords records_;
};

}  // namespace

// The caller must have checked the record for its kind's full size, as the bindings are read
// without a further test. The ModuleVar stays a pointer into the record, while the transform,
// scale and range are copies taken now. An unknown kind gives an empty vector.
std::vector<Input> inputsOf(ElementHeader* head)
{
    std::vector<Input> inputs;
    const KindEntry* kind = findKind(head->kind);
    if (kind == nullptr)
        return inputs;
    for (const InputLayout& layout : kind->inputs()) {
        auto* at = reinterpret_cast<unsigned char*>(head) + layout.offset;
        // The transform comes right behind the ModuleVar in all three layouts, which the assertion
        // in kinds.cpp enforces, so ScaledBinding's offset serves for each.
        Input input{layout.slot, layout.kind, reinterpret_cast<ModuleVar*>(at),
                    *reinterpret_cast<ValueTransform*>(at + offsetof(ScaledBinding, transform))};
        if (layout.kind == InputKind::Scaled) {
            input.scale = reinterpret_cast<const ScaledBinding*>(at)->scale;
        } else if (layout.kind == InputKind::Ranged) {
            input.minValue = reinterpret_cast<const RangedBinding*>(at)->minValue;
            input.maxValue = reinterpret_cast<const RangedBinding*>(at)->maxValue;
        }
        inputs.push_back(input);
    }
    return inputs;
}

// For position 3 and the sprite kind this gives "element 3 (SpriteElement)"; a kind without an
// entry gives "element 3 (unknown)".
std::string elementLabel(int position, std::uint32_t kind)
{
    return "element " + std::to_string(position) + " (" + kindName(kind) + ")";
}

GaugeRecords walkRecords(const GaugeModule& module, ProblemSink& sink)
{
    return Walker(module, sink).walk();
}

// The first problem that stops reading leaves as a ModuleError, so a returned result had none; the
// milder ones pass without a trace.
GaugeRecords readRecords(const GaugeModule& module)
{
    StopReading sink;
    return walkRecords(module, sink);
}

}  // namespace host
