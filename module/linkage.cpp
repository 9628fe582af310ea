// What the module exports to the host, and its Windows entry routine.
#include "module/gauge.h"
#include "module/host.h"

namespace hsi {

void __stdcall ModuleNoop() {}

}  // namespace hsi

extern "C" {

// Entry 0 receives the host's service table; the host writes it, the module only reads it.
constinit gauge::ImportEntry ImportTable[2] = {
    {gauge::HostServicesImportId, nullptr},
    {0, nullptr},
};

constinit gauge::LinkageRecord<1> Linkage = {
    .moduleId = 0x13,
    .moduleInit = hsi::ModuleNoop,
    .moduleDeinit = hsi::ModuleNoop,
    .reserved = {0, 0, 0},
    .gaugeTable = {&hsi::GaugeHeader, nullptr},
};

// Agrees to every loader notification and keeps nothing.
int __stdcall LibraryEntry(void*, unsigned long, void*)
{
    return 1;
}

}  // extern "C"
