// The one record walker: a gauge module's records as the host reads them, the
// import table, the gauge table and header, the element chain with each
// element's inputs, and the failure lists. Every pointer is checked before it is
// followed (see image.h); each problem goes to a sink (see problems.h).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/load/kinds.h"
#include "host/load/module.h"
#include "host/load/problems.h"

namespace host {

// How far the readers look for the end of a list or a name: a list longer than
// this has lost its end.
inline constexpr std::size_t MaxGauges = 64;
inline constexpr std::size_t MaxImports = 64;
inline constexpr std::size_t MaxElements = 4096;
inline constexpr std::size_t MaxFailures = 256;
inline constexpr std::size_t MaxNameLength = 255;

// One input of an element: its variable binding and how its value is used.
struct Input {
    InputSlot slot;
    InputKind kind;
    gauge::ModuleVar* var;         // inside the element record
    gauge::ValueTransform transform;
    double scale = 1.0;            // scaled inputs
    double minValue = 0.0;         // ranged inputs
    double maxValue = 0.0;
    bool empty() const { return var->varId == 0 && transform == nullptr; }
    const char* name() const { return inputName(slot); }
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
    const gauge::FailureRecord* end;            // the end record; null where none was read
};

struct GaugeRecords {
    LinkageHead* linkage = nullptr;
    std::vector<gauge::ImportEntry*> imports;    // without the end entry
    gauge::ImportEntry* serviceImport = nullptr; // the entry that receives the host's service table
    std::vector<gauge::GaugeHeader*> gaugeTable; // without the null
    gauge::GaugeHeader* header = nullptr;        // the first gauge
    std::string gaugeName;
    std::vector<Element> chain;                  // elements of a known kind whose records are whole
    int elementsReached = 0;                     // elements reached, of any kind
    std::vector<FailureList> failureLists;       // distinct lists, in order of first use
    std::vector<std::uint32_t> recordAddresses;  // of every record reached
};

// One of the gauge routines that a gauge header names: its field and its code.
struct GaugeRoutine {
    const char* name;  // "onQuery"
    const void* code;
};

// The gauge routines, in the order in which the header names them.
enum RoutineId : std::size_t { QueryRoutine, InstallRoutine, InitializeRoutine, UpdateRoutine, GenerateRoutine,
                               DrawRoutine, KillRoutine, GaugeRoutineCount };

// The header's gauge routines, indexed by RoutineId.
inline std::array<GaugeRoutine, GaugeRoutineCount> gaugeRoutines(const gauge::GaugeHeader& header)
{
    std::array<GaugeRoutine, GaugeRoutineCount> routines;
    routines[QueryRoutine] = {"onQuery", reinterpret_cast<const void*>(header.onQuery)};
    routines[InstallRoutine] = {"onInstall", reinterpret_cast<const void*>(header.onInstall)};
    routines[InitializeRoutine] = {"onInitialize", reinterpret_cast<const void*>(header.onInitialize)};
    routines[UpdateRoutine] = {"onUpdate", reinterpret_cast<const void*>(header.onUpdate)};
    routines[GenerateRoutine] = {"onGenerate", reinterpret_cast<const void*>(header.onGenerate)};
    routines[DrawRoutine] = {"onDraw", reinterpret_cast<const void*>(header.onDraw)};
    routines[KillRoutine] = {"onKill", reinterpret_cast<const void*>(header.onKill)};
    return routines;
}

// "element 3 (MovingImageElement)": how findings and code places name an element
// of a known kind.
std::string elementLabel(int position, std::uint32_t kind);
inline std::string elementLabel(const Element& element)
{
    return elementLabel(element.position, element.head->kind);
}

// Every input slot of an element of a known kind, as its kind's entry lays them
// out (none for other kinds); the record must have been checked to be whole.
std::vector<Input> inputsOf(gauge::ElementHeader* head);

// Reads everything reachable from the module's two records without running its
// code, reporting each problem to `sink`; where the sink returns, the walk goes on
// where it can. The module must have its records (GaugeModule::hasRecords).
GaugeRecords walkRecords(const GaugeModule& module, ProblemSink& sink);

// The readers' walk: the first problem that stops reading is a ModuleError.
GaugeRecords readRecords(const GaugeModule& module);

// The element's record viewed as its kind (the kind has been checked by the walk).
template <class Record>
Record* as(const Element& element)
{
    return reinterpret_cast<Record*>(element.head);
}

}  // namespace host
