/*
 * Adds up the sizes of a module's resources and sets them beside its file's size.
 */
#include "host/inspect/size.h"

#include "host/files/files.h"

namespace host {

ModuleSize moduleSize(const GaugeModule& module)
{
    ModuleSize size{fileSize(module.path()), 0};
    for (const ResourceEntry& entry : module.pe().resources().get())
        size.resourceBytes += entry.size;
    return size;
}

}  // namespace host
