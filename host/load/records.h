// A gauge module's records as the host reads them: the linkage, the gauge
// header, the element chain with each element's inputs, and the failure lists.
// Every pointer is checked before it is followed (see image.h).
#pragma once

#include <string>
#include <vector>

#include "host/load/module.h"

namespace host {

// How far the readers look for the end of a list or a name: a list longer than
// this has lost its end.
inline constexpr std::size_t MaxGauges = 64;
inline constexpr std::size_t MaxImports = 64;
inline constexpr std::size_t MaxElements = 4096;
inline constexpr std::size_t MaxFailures = 256;
inline constexpr std::size_t MaxNameLength = 255;

enum class InputKind { Scaled, Ranged, Icon };

// One input of an element: its variable binding and how its value is used.
struct Input {
    const char* name;              // "x", "y", "angle" or "image"
    InputKind kind;
    gauge::ModuleVar* var;         // inside the element record
    gauge::ValueTransform transform;
    double scale = 1.0;            // scaled inputs
    double minValue = 0.0;         // ranged inputs
    double maxValue = 0.0;
    bool empty() const { return var->varId == 0 && transform == nullptr; }
};

struct Element {
    int position;                  // 1-based place in the chain
    gauge::ElementHeader* head;
    gauge::ElementList* list;      // the list that holds it
    std::vector<Input> inputs;     // every input slot of its kind, empty ones included
};

struct FailureList {
    const gauge::FailureRecord* address;
    std::vector<gauge::FailureRecord> records;  // without the end record
};

struct GaugeRecords {
    LinkageHead* linkage;
    std::vector<gauge::ImportEntry*> imports;    // without the end entry
    std::vector<gauge::GaugeHeader*> gaugeTable; // without the null
    gauge::GaugeHeader* header;                  // the first gauge
    std::string gaugeName;
    std::vector<Element> chain;
    std::vector<FailureList> failureLists;       // distinct lists, in order of first use
};

const char* kindName(std::uint32_t kind);

// Every input slot of an element of a known kind (none for other kinds); the
// record must have been checked to be whole for its kind.
std::vector<Input> inputsOf(gauge::ElementHeader* head);

// Reads and checks everything reachable from the exports without running module code.
GaugeRecords readRecords(const GaugeModule& module);

// The element's record viewed as its kind (the kind has been checked by readRecords).
template <class Record>
Record* as(const Element& element)
{
    return reinterpret_cast<Record*>(element.head);
}

}  // namespace host
