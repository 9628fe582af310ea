#include "host/inspect/size.h"

#include "host/files/files.h"
#include "host/pe/resources.h"

namespace host {

ModuleSize moduleSize(const GaugeModule& module)
{
    ModuleSize size{fileSize(module.path()), 0};
    for (const ResourceEntry& entry : readResources(module.image()))
        size.resourceBytes += entry.size;
    return size;
}

}  // namespace host
