#include "host/load/module.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "host/play/containment.h"

namespace host {

namespace {

constexpr std::streamoff MaxFileSize = std::streamoff(1) << 28;

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        throw ModuleError("cannot open '" + path + "': no such file or not readable");
    const std::streamoff size = file.tellg();
    if (size < 0 || size > MaxFileSize)
        throw ModuleError("'" + path + "' is not a 32-bit Windows DLL: the file is larger than 256 MiB");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        throw ModuleError("cannot read '" + path + "'");
    return bytes;
}

PeHeaders dllHeaders(const std::string& path, const std::vector<std::uint8_t>& file)
{
    try {
        return readHeaders(file);
    } catch (const ModuleError& error) {
        throw ModuleError("'" + path + "' is not a 32-bit Windows DLL: " + error.what());
    }
}

// The readers' sink, for the constructor that stops at the first problem.
ProblemSink& readers()
{
    static StopReading sink;
    return sink;
}

}  // namespace

void GaugeModule::Unload::operator()(void* module) const
{
    RunningModuleCode running("the module's entry routine (unloading)");
    FreeLibrary(static_cast<HMODULE>(module));
}

PeImage GaugeModule::load(const std::string& path, LoadMode mode, std::unique_ptr<void, Unload>& library)
{
    const std::vector<std::uint8_t> file = readFile(path);
    PeHeaders headers = dllHeaders(path, file);
    if (mode == LoadMode::MapOnly)
        return PeImage::mapFile(file, std::move(headers));

    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = nullptr;
    DWORD error = 0;
    {
        RunningModuleCode running("the module's entry routine (loading)");
        module = LoadLibraryA(path.c_str());
        error = GetLastError();
    }
    SetErrorMode(oldMode);
    if (module == nullptr)
        throw ModuleError("Windows could not load '" + path + "' (error " + std::to_string(error) + ")");
    library.reset(module);
    return PeImage::loadedAt(module, std::move(headers));
}

GaugeModule::GaugeModule(const std::string& path, LoadMode mode) : GaugeModule(path, mode, readers()) {}

GaugeModule::GaugeModule(const std::string& path, LoadMode mode, ProblemSink& sink)
    : path_(path), pe_(load(path, mode, library_))
{
    findRecords(sink);
}

void GaugeModule::findRecords(ProblemSink& sink)
{
    const Reading<ExportDirectory>& exports = pe_.exports();
    if (!exports.ok()) {
        sink.report(problemAt({"PE headers", "directories", ""}, exports.problem));
        return;
    }
    const std::string notExported = "'" + path_ + "' does not export ";
    if (!exports.value.present) {
        sink.report(problemAt({"exports", "directory", ""},
                              "the module exports nothing; a gauge exports ImportTable and Linkage",
                              notExported + "ImportTable (ordinal 1)"));
        return;
    }

    struct Wanted {
        std::uint32_t ordinal;
        std::string name;
        std::uint32_t size;
        Access access;
        const ExportEntry* entry = nullptr;
    };
    Wanted wanted[] = {{1, "ImportTable", sizeof(gauge::ImportEntry), Access::Writable},
                       {2, "Linkage", sizeof(LinkageHead), Access::ReadOnly}};
    const auto place = [](const Wanted& record) {
        return Place{"exports", "ordinal " + std::to_string(record.ordinal), "export " + record.name};
    };
    // Both must be exported before either is looked at.
    for (Wanted& record : wanted) {
        const std::string missing = notExported + record.name + " (ordinal " + std::to_string(record.ordinal) + ")";
        for (const ExportEntry& entry : exports.value.entries)
            record.entry = entry.ordinal == record.ordinal ? &entry : record.entry;
        if (record.entry == nullptr)
            sink.report(problemAt(place(record), record.name + " is not exported", missing));
        else if (record.entry->forwarded)
            sink.report(problemAt(place(record), "is forwarded to another module; it must be the " + record.name + " record",
                                  missing));
    }
    void* found[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        const Wanted& record = wanted[i];
        if (record.entry == nullptr || record.entry->forwarded)
            continue;
        const std::uint32_t address = image().base() + record.entry->rva;
        const std::optional<std::string> problem = image().dataProblem(address, record.size, record.access);
        if (record.entry->code)
            sink.report(problemAt(place(record), "refers to code where the " + record.name + " record belongs",
                                  "export " + record.name + " " + problem.value_or("points into code")));
        else if (problem)
            sink.report(problemAt(place(record), *problem));
        else
            found[i] = const_cast<void*>(ImageView::pointer(address));
    }
    if (found[0] != nullptr && found[1] != nullptr) {
        importTable_ = static_cast<gauge::ImportEntry*>(found[0]);
        linkage_ = static_cast<LinkageHead*>(found[1]);
    }
}

}  // namespace host
