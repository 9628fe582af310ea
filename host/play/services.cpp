/*
 * Gives module code a table of routine addresses, reached by byte offset, and funnels the calls
 * into the current HostServices object. Typed stdcall wrappers flatten their arguments into 32-bit
 * words and hand them to HostServices::serve(), which does the slot's own work, picks the result,
 * runs the hook and records the call. A variable refresh can skip that path when nobody is
 * observing. The wrappers find their object through a file-level pointer, so an instance must
 * exist before module code calls through the table, and overlapping instances must be destroyed in
 * reverse order of creation.
 */
#include "host/play/services.h"

#include "host/guard/faults.h"
#include "host/load/kinds.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace host {

using namespace gauge;

namespace {

HostServices* currentHost = nullptr;

std::uint32_t word(const void* pointer)
{
    // Keeps the low 32 bits, which is the whole address only where pointers are 32 bits wide;
    // HostServices::serve() turns such words back into pointers.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint32_t serve(ServiceSlot slot, std::vector<std::uint32_t> arguments)
{
    return HostServices::current()->serve(slot, std::move(arguments));
}

// The slot is a template argument because a table entry is a bare address and the call carries no
// slot number, so each slot needs its own instantiation. A stdcall routine pops its own arguments:
// the parameter count must equal what the module pushes, or the caller's stack pointer comes back
// wrong.
template <ServiceSlot Slot>
std::uint32_t __stdcall chainService(ElementHeader* chain)
{
    return serve(Slot, {word(chain)});
}

template <ServiceSlot Slot>
std::uint32_t __stdcall chainWordService(ElementHeader* chain, std::uint32_t value)
{
    return serve(Slot, {word(chain), value});
}

template <ServiceSlot Slot>
std::uint32_t __stdcall mouseService(MouseRect* areas, GaugeHeader* header)
{
    return serve(Slot, {word(areas), word(header)});
}

std::uint32_t __stdcall setUpMouseAreas(MouseRect* areas, GaugeHeader* header, std::uint32_t hostData)
{
    return serve(SetUpMouseAreasSlot, {word(areas), word(header), hostData});
}

template <ServiceSlot Slot>
std::uint32_t __stdcall varService(ModuleVar* var)
{
    return serve(Slot, {word(var)});
}

// RefreshVar runs inside every call of a transform that reads a bound variable, so
// while nothing is recorded or hooked it only stores the value, without the
// bookkeeping of serve().
[[gnu::noinline]] std::uint32_t servedRefresh(ModuleVar* var)
{
    return serve(RefreshVarSlot, {word(var)});
}

std::uint32_t __stdcall refreshVar(ModuleVar* var)
{
    HostServices& host = *HostServices::current();
    // results is tested as a whole, not for this slot: an override of any service sends refreshes
    // through serve(), which looks up the right value. The 1 returned below equals the default
    // there.
    if (!host.recording && !host.onCall && host.results.empty()) {
        host.variables.store(*var);
        return 1;
    }
    return servedRefresh(var);
}

// A slot this host does not provide: its argument count is unknown, so it cannot
// return; it ends the host as a fault of the module code that called it.
template <std::size_t Index>
void __stdcall trap()
{
    char what[96];
    // Index * 4 turns the table index back into the byte offset that module code uses: index 127
    // is reported as 0x1fc.
    std::snprintf(what, sizeof what, "it called host service slot 0x%02x (index %u), which this host does not provide",
                  static_cast<unsigned>(Index * 4), static_cast<unsigned>(Index));
    endInModuleCode(what);
}

template <std::size_t... Index>
std::vector<void*> trapTable(std::index_sequence<Index...>)
{
    return {reinterpret_cast<void*>(&trap<Index>)...};
}

void put(std::vector<void*>& slots, ServiceSlot slot, void* routine)
{
    // Slots are byte offsets of four-byte entries, so offset 0x1c lands at index 7. The index is
    // not checked and must stay below ServiceSlotCount.
    slots[slot / 4] = routine;
}

}  // namespace

const char* serviceName(std::uint32_t slot)
{
    switch (slot) {
    case QueryChainSlot: return "QueryChain";
    case InstallChainSlot: return "InstallChain";
    case InitializeChainSlot: return "InitializeChain";
    case UpdateChainSlot: return "UpdateChain";
    case GenerateChainSlot: return "GenerateChain";
    case DrawChainSlot: return "DrawChain";
    case KillChainSlot: return "KillChain";
    case SetUpMouseAreasSlot: return "SetUpMouseAreas";
    case AttachMouseAreasSlot: return "AttachMouseAreas";
    case DetachMouseAreasSlot: return "DetachMouseAreas";
    case BindVarSlot: return "BindVar";
    case RefreshVarSlot: return "RefreshVar";
    default: return "unknown";
    }
}

// Starting from a full table of traps means that a slot without a put() below still ends in a
// message. put() overwrites entries in place and does not resize slots_, so the address from
// table() holds for the object's lifetime.
HostServices::HostServices() : slots_(trapTable(std::make_index_sequence<ServiceSlotCount>())), previous_(currentHost)
{
    put(slots_, QueryChainSlot, reinterpret_cast<void*>(&chainService<QueryChainSlot>));
    put(slots_, InstallChainSlot, reinterpret_cast<void*>(&chainWordService<InstallChainSlot>));
    put(slots_, InitializeChainSlot, reinterpret_cast<void*>(&chainService<InitializeChainSlot>));
    put(slots_, UpdateChainSlot, reinterpret_cast<void*>(&chainService<UpdateChainSlot>));
    put(slots_, GenerateChainSlot, reinterpret_cast<void*>(&chainWordService<GenerateChainSlot>));
    put(slots_, DrawChainSlot, reinterpret_cast<void*>(&chainService<DrawChainSlot>));
    put(slots_, KillChainSlot, reinterpret_cast<void*>(&chainService<KillChainSlot>));
    put(slots_, SetUpMouseAreasSlot, reinterpret_cast<void*>(&setUpMouseAreas));
    put(slots_, AttachMouseAreasSlot, reinterpret_cast<void*>(&mouseService<AttachMouseAreasSlot>));
    put(slots_, DetachMouseAreasSlot, reinterpret_cast<void*>(&mouseService<DetachMouseAreasSlot>));
    put(slots_, BindVarSlot, reinterpret_cast<void*>(&varService<BindVarSlot>));
    put(slots_, RefreshVarSlot, reinterpret_cast<void*>(&refreshVar));
    currentHost = this;
}

HostServices::~HostServices()
{
    // Brings back the instance that was current when this one was made, which is right only if
    // that one is still alive.
    currentHost = previous_;
}

HostServices* HostServices::current()
{
    return currentHost;
}

std::uint32_t HostServices::hostRecordValue() const
{
    return word(hostRecord_);
}

std::uint32_t HostServices::serve(ServiceSlot slot, std::vector<std::uint32_t> arguments)
{
    switch (slot) {
    case InstallChainSlot:
        // kind->hostRecord is a byte offset from the start of the head, and 0 means that there is
        // nothing to write. A call with another chain changes no memory but still gets a result
        // and is recorded.
        if (chainHead != nullptr && arguments[0] == word(chainHead)) {
            const KindEntry* kind = findKind(chainHead->kind);
            if (kind != nullptr && kind->hostRecord != 0) {
                const std::uint32_t value = hostRecordValue();
                std::memcpy(reinterpret_cast<unsigned char*>(chainHead) + kind->hostRecord, &value, sizeof value);
            }
        }
        break;
    case SetUpMouseAreasSlot:
        mouseAreas = reinterpret_cast<MouseRect*>(static_cast<std::uintptr_t>(arguments[0]));
        break;
    case BindVarSlot:
    case RefreshVarSlot:
        // Binding stores the value at once, just as a refresh does, so the record is current
        // before its first RefreshVar.
        variables.store(*reinterpret_cast<ModuleVar*>(static_cast<std::uintptr_t>(arguments[0])));
        break;
    default:
        break;
    }
    // An entry in results changes only what is returned; the work above has been done either way.
    const auto chosen = results.find(slot);
    ServiceCall call{slot, std::move(arguments), chosen == results.end() ? 1u : chosen->second};
    // The hook runs before the call is recorded, so it doesn't find this call in calls yet, and a
    // service call made from within the hook is recorded ahead of this one. Switching recording
    // inside the hook takes effect for this very call.
    if (onCall)
        onCall(call);
    const std::uint32_t result = call.result;
    if (recording)
        calls.push_back(std::move(call));
    return result;
}

}  // namespace host
