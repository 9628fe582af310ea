// The host's one loader: a gauge module loaded by the Windows loader (to run it)
// or mapped as data by the host itself (to read it), and its two exported records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "contract/linkage.h"
#include "host/load/problems.h"
#include "host/pe/pe_image.h"

namespace host {

// The fixed part of a module's linkage; its gauge table follows at LinkageFixedSize.
using LinkageHead = gauge::LinkageRecord<0>;

enum class LoadMode {
    Run,      // the Windows loader maps it and runs its entry routine, as a panel host does
    MapOnly,  // the host maps it as data: relocated for where it lies, nothing of it can run
};

class GaugeModule {
public:
    // Loads or maps the module at `path` and finds ImportTable (ordinal 1) and
    // Linkage (ordinal 2). A file that is no 32-bit Windows DLL, or that cannot be
    // loaded, is a ModuleError; so is a problem with the two exports.
    GaugeModule(const std::string& path, LoadMode mode);
    // The same, with the problems of the exports reported to `sink`; where they are
    // not both usable, hasRecords() is false.
    GaugeModule(const std::string& path, LoadMode mode, ProblemSink& sink);
    GaugeModule(const GaugeModule&) = delete;
    GaugeModule& operator=(const GaugeModule&) = delete;

    const std::string& path() const { return path_; }
    // The loader's handle (Run); null for a module the host mapped itself.
    void* handle() const { return library_.get(); }
    const PeImage& pe() const { return pe_; }
    const ImageView& image() const { return pe_.view(); }
    bool hasRecords() const { return importTable_ != nullptr && linkage_ != nullptr; }
    gauge::ImportEntry* importTable() const { return importTable_; }
    LinkageHead* linkage() const { return linkage_; }

private:
    struct Unload {
        void operator()(void* module) const;
    };

    static PeImage load(const std::string& path, LoadMode mode, std::unique_ptr<void, Unload>& library);
    void findRecords(ProblemSink& sink);

    std::string path_;
    std::unique_ptr<void, Unload> library_;
    PeImage pe_;
    gauge::ImportEntry* importTable_ = nullptr;
    LinkageHead* linkage_ = nullptr;
};

}  // namespace host
