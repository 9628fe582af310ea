// Binary formats through which a host finds a gauge module's instrument:
// the exported linkage and import records, the gauge header, the mouse-area
// entries and the slots of the host's service table that a gauge calls.
#pragma once

#include "contract/records.h"

#pragma pack(push, 4)

namespace gauge {

// Gauge routines: install and generate receive one word from the host.
using GaugeRoutine = std::uint32_t(__stdcall*)();
using GaugeRoutineWithWord = std::uint32_t(__stdcall*)(std::uint32_t word);
using ModuleRoutine = void(__stdcall*)();

inline constexpr std::uint32_t HeaderVersion = 610;

struct GaugeHeader {
    std::uint32_t headerVersion;
    const char* gaugeName;
    const ElementList* elements;  // the root list of the element chain
    GaugeRoutine onQuery;
    GaugeRoutineWithWord onInstall;
    GaugeRoutine onInitialize;
    GaugeRoutine onUpdate;
    GaugeRoutineWithWord onGenerate;
    GaugeRoutine onDraw;
    GaugeRoutine onKill;
    std::uint32_t reservedWord;
    std::uint32_t designWidth;    // pixels across the design picture
    std::uint32_t reservedTail[10];
};
static_assert(sizeof(GaugeHeader) == 88);
static_assert(offsetof(GaugeHeader, onQuery) == 12);
static_assert(offsetof(GaugeHeader, onKill) == 36);
static_assert(offsetof(GaugeHeader, designWidth) == 44);

// What a module offers: fixed fields, then its gauge headers ended by a null.
template <std::size_t GaugeCount>
struct LinkageRecord {
    std::uint32_t moduleId;
    ModuleRoutine moduleInit;
    ModuleRoutine moduleDeinit;
    std::uint32_t reserved[3];
    const GaugeHeader* gaugeTable[GaugeCount + 1];
};
inline constexpr std::size_t LinkageFixedSize = 24;  // offset of the gauge table
static_assert(sizeof(LinkageRecord<1>) == 32);
static_assert(offsetof(LinkageRecord<1>, gaugeTable) == LinkageFixedSize);

// What a module needs from the host; the host writes hostPointer. Ended by importId 0.
struct ImportEntry {
    std::uint32_t importId;
    void* hostPointer;
};
static_assert(sizeof(ImportEntry) == 8);
inline constexpr std::uint32_t HostServicesImportId = 0x0F;

// Mouse areas: a nested list of boxes in design pixels, relative to the enclosing area.
enum AreaKind : std::uint32_t {
    EndList = 0,
    OpenArea = 1,
    ActiveBox = 2,
    CloseArea = 3,
};

struct MouseRect {
    std::uint32_t areaKind;
    std::int32_t boxX;
    std::int32_t boxY;
    std::int32_t boxWidth;
    std::int32_t boxHeight;
    std::int32_t cursorId;        // -1 on every entry that is not an active box
    std::uint32_t helpId;
    std::uint32_t eventMask;
    std::uint32_t eventId;
    std::uint32_t mouseRoutine;   // null in this kind of gauge
    std::uint32_t mouseRoutineData;
};
static_assert(sizeof(MouseRect) == 44);
static_assert(offsetof(MouseRect, eventId) == 32);

// Slots of the host's service table that a gauge calls, by byte offset.
enum ServiceSlot : std::uint32_t {
    QueryChainSlot = 0x60,
    InstallChainSlot = 0x64,
    InitializeChainSlot = 0x68,
    UpdateChainSlot = 0x6c,
    GenerateChainSlot = 0x70,
    DrawChainSlot = 0x74,
    KillChainSlot = 0x7c,
    SetUpMouseAreasSlot = 0x80,
    AttachMouseAreasSlot = 0x84,
    DetachMouseAreasSlot = 0x88,
    BindVarSlot = 0x98,
    RefreshVarSlot = 0xa0,
};

// Service signatures, all stdcall with 32-bit arguments.
using ChainService = std::uint32_t(__stdcall*)(ElementHeader* chain);
using ChainWordService = std::uint32_t(__stdcall*)(ElementHeader* chain, std::uint32_t word);
using MouseService = std::uint32_t(__stdcall*)(MouseRect* areas, GaugeHeader* gauge);
using MouseSetUpService = std::uint32_t(__stdcall*)(MouseRect* areas, GaugeHeader* gauge, std::uint32_t hostData);
using VarService = std::uint32_t(__stdcall*)(ModuleVar* var);

}  // namespace gauge

#pragma pack(pop)
