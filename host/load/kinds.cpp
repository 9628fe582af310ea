/*
 * Looks up element kinds in the Kinds table. findKind does the search; kindOf and kindName differ
 * in how they treat a kind without an entry.
 */
#include "host/load/kinds.h"

#include <stdexcept>
#include <string>

namespace host {

using namespace gauge;

namespace {

// Every binding starts with its ModuleVar and its transform, in the same places.
static_assert(offsetof(ScaledBinding, transform) == sizeof(ModuleVar) &&
              offsetof(RangedBinding, transform) == sizeof(ModuleVar) &&
              offsetof(IconElement, transform) == offsetof(IconElement, var) + sizeof(ModuleVar));

}  // namespace

const char* inputName(InputSlot slot)
{
    switch (slot) {
    case InputSlot::X: return "x";
    case InputSlot::Y: return "y";
    case InputSlot::Angle: return "angle";
    case InputSlot::Image: return "image";
    }
    // Reached only by a value outside the enumeration; with no default case, compilers can warn
    // when a new slot is left out.
    return "?";
}

const KindEntry* findKind(std::uint32_t kind)
{
    for (const KindEntry& entry : Kinds) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

const KindEntry& kindOf(const ElementHeader& head)
{
    if (const KindEntry* entry = findKind(head.kind))
        return *entry;
    // A logic_error, because callers must pass an element whose kind was already found in the
    // table.
    throw std::logic_error("an element of unknown kind " + std::to_string(head.kind) + " was read as known");
}

const char* kindName(std::uint32_t kind)
{
    const KindEntry* entry = findKind(kind);
    return entry == nullptr ? "unknown" : entry->name;
}

}  // namespace host
