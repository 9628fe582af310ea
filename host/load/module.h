// A gauge module loaded by the Windows loader, and its two exported records.
#pragma once

#include <cstdint>
#include <string>

#include "contract/linkage.h"
#include "host/pe/image.h"

namespace host {

// The fixed part of a module's linkage; its gauge table follows at LinkageFixedSize.
using LinkageHead = gauge::LinkageRecord<0>;

enum class LoadMode {
    Run,      // the loader runs the module's entry routine, as a panel host does
    MapOnly,  // mapped and relocated, but none of the module's code runs
};

class GaugeModule {
public:
    // Checks that `path` is a 32-bit Windows DLL, loads it and finds ImportTable
    // (ordinal 1) and Linkage (ordinal 2); a ModuleError says what is wrong.
    GaugeModule(const std::string& path, LoadMode mode);
    ~GaugeModule();
    GaugeModule(const GaugeModule&) = delete;
    GaugeModule& operator=(const GaugeModule&) = delete;

    const std::string& path() const { return path_; }
    void* handle() const { return handle_; }
    const ImageView& image() const { return image_; }
    gauge::ImportEntry* importTable() const { return importTable_; }
    LinkageHead* linkage() const { return linkage_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    ImageView image_;
    gauge::ImportEntry* importTable_ = nullptr;
    LinkageHead* linkage_ = nullptr;
};

// Rejects, with a one-line reason, a file that is not a 32-bit x86 Windows DLL.
void checkDllFile(const std::string& path);

}  // namespace host
