// The "Dizudoza VOR" gauge header and its seven routines. Each routine hands the
// element chain to the matching host service and returns that service's result;
// install also binds the heading and attaches the knob's mouse areas, kill detaches them.
#include "module/gauge.h"

#include "contract/host_variables.h"
#include "module/chain.h"
#include "module/host.h"

namespace hsi {

namespace {

using namespace gauge;

constexpr char GaugeName[] = "Dizudoza VOR";

ElementHeader* background()
{
    return RootList.entry;
}

std::uint32_t __stdcall QueryGauge()
{
    return hostService<ChainService>(QueryChainSlot)(GaugeHeader.elements->entry);
}

std::uint32_t __stdcall InstallGauge(std::uint32_t word)
{
    hostService<ChainWordService>(InstallChainSlot)(background(), word);
    hostService<VarService>(BindVarSlot)(&HeadingVar);
    // The host has stored its own pointer in Background's hostRecord by now.
    const auto* record = reinterpret_cast<const StaticImageElement*>(background());
    const std::uint32_t hostData = record->hostRecord + 4u;
    hostService<MouseSetUpService>(SetUpMouseAreasSlot)(MouseAreaList, &GaugeHeader, hostData);
    return hostService<MouseService>(AttachMouseAreasSlot)(MouseAreaList, &GaugeHeader);
}

std::uint32_t __stdcall InitializeGauge()
{
    return hostService<ChainService>(InitializeChainSlot)(background());
}

std::uint32_t __stdcall UpdateGauge()
{
    return hostService<ChainService>(UpdateChainSlot)(background());
}

std::uint32_t __stdcall GenerateGauge(std::uint32_t word)
{
    return hostService<ChainWordService>(GenerateChainSlot)(background(), word);
}

std::uint32_t __stdcall DrawGauge()
{
    return hostService<ChainService>(DrawChainSlot)(background());
}

std::uint32_t __stdcall KillGauge()
{
    hostService<MouseService>(DetachMouseAreasSlot)(MouseAreaList, &GaugeHeader);
    return hostService<ChainService>(KillChainSlot)(background());
}

// An entry of the knob's area list; fields not given are zero.
constexpr MouseRect area(AreaKind kind, int x = 0, int y = 0, int width = 0, int height = 0,
                         std::uint32_t helpId = 0)
{
    return {kind, x, y, width, height, -1, helpId, 0, 0, 0, 0};
}

constexpr MouseRect knobHalf(int x, int cursorId, std::uint32_t eventId)
{
    return {ActiveBox, x, 0, 32, 64, cursorId, 0, 0x20200000, eventId, 0, 0};
}

constexpr std::uint32_t KnobHelp = 42022;

}  // namespace

constinit gauge::GaugeHeader GaugeHeader = {
    .headerVersion = HeaderVersion,
    .gaugeName = GaugeName,
    .elements = &RootList,
    .onQuery = QueryGauge,
    .onInstall = InstallGauge,
    .onInitialize = InitializeGauge,
    .onUpdate = UpdateGauge,
    .onGenerate = GenerateGauge,
    .onDraw = DrawGauge,
    .onKill = KillGauge,
    .reservedWord = 0,
    .designWidth = 292,
    .reservedTail = {},
};

constinit gauge::ModuleVar HeadingVar = {gauge::var::Heading, 0, 0, 0.0, 0.0};

// The gauge-level area, inside it the 64 x 64 knob square at the lower left,
// split into a left half (course down) and a right half (course up).
constinit gauge::MouseRect MouseAreaList[7] = {
    area(OpenArea, 0, 0, 0, 0, KnobHelp),
    area(OpenArea, 0, 278, 64, 64, KnobHelp),
    knobHalf(0, 2, gauge::event::CourseDown),
    knobHalf(32, 1, gauge::event::CourseUp),
    area(CloseArea),
    area(CloseArea),
    area(EndList),
};

}  // namespace hsi
