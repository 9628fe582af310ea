// The module's side of the host's service table. The host writes the table's
// address into ImportTable before it calls the gauge; the module keeps no copy and
// reads it afresh for every call.
#pragma once

#include "contract/linkage.h"

extern "C" gauge::ImportEntry ImportTable[2];

namespace hsi {

template <class Service>
Service hostService(gauge::ServiceSlot slot)
{
    void* volatile const& tablePointer = ImportTable[0].hostPointer;
    const auto* table = static_cast<const unsigned char*>(tablePointer);
    Service service;
    __builtin_memcpy(&service, table + slot, sizeof service);
    return service;
}

}  // namespace hsi
