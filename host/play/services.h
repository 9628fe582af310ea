// Our host's service table: the twelve services a gauge of this kind calls, each a
// stdcall routine with exactly its argument count, and a trap in every other slot
// that stops the host with a message naming the slot. Calls can be recorded, and
// tests can choose each service's result and act while a service runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "contract/linkage.h"
#include "host/play/variables.h"

namespace host {

inline constexpr std::size_t ServiceSlotCount = 128;  // byte offsets 0x000..0x1fc

struct ServiceCall {
    gauge::ServiceSlot slot;
    std::vector<std::uint32_t> arguments;
    std::uint32_t result;
};

const char* serviceName(std::uint32_t slot);

// The host side of a running gauge: the table handed to the module, what the
// services have been told, and the variables that keep bound records current.
class HostServices {
public:
    HostServices();
    ~HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    // The table whose address goes into the module's ImportTable.
    void* table() { return slots_.data(); }

    Variables variables;

    // Recording, off unless asked for.
    bool recording = false;
    std::vector<ServiceCall> calls;

    // What each service returns, by slot (1 where not set), and a hook run inside
    // each call after the service has done its own work, before it returns.
    std::map<std::uint32_t, std::uint32_t> results;
    std::function<void(const ServiceCall&)> onCall;

    // The chain head that InstallChain may write its hostRecord into: the head of
    // the chain that the host has read and checked. Other arguments are only recorded.
    gauge::ElementHeader* chainHead = nullptr;

    // The mouse area list that SetUpMouseAreas was given.
    gauge::MouseRect* mouseAreas = nullptr;

    // The value our InstallChain stores in a chain head's hostRecord.
    std::uint32_t hostRecordValue() const;

    // The one instance that the service routines reach (the one most recently made).
    static HostServices* current();

    // What every service routine does: its own work, then recording and the hook.
    std::uint32_t serve(gauge::ServiceSlot slot, std::vector<std::uint32_t> arguments);

private:
    std::vector<void*> slots_;
    std::uint32_t hostRecord_[8] = {};  // our per-gauge record; hostRecord points here
    HostServices* previous_;
};

}  // namespace host
