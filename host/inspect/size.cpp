#include "host/inspect/size.h"

#include <filesystem>
#include <system_error>


namespace host {

ModuleSize moduleSize(const GaugeModule& module)
{
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(module.path(), error);
    if (error)
        throw ModuleError("cannot read the size of '" + module.path() + "': " + error.message());
    ModuleSize size{bytes, 0};
    for (const ResourceEntry& entry : module.pe().resources().get())
        size.resourceBytes += entry.size;
    return size;
}

}  // namespace host
