/*
 * Brings a gauge module into memory and finds its two exported records. The file is read and its
 * headers checked first; then it is either mapped as data or handed to the Windows loader. Both
 * ways end in a PeImage, in which findRecords looks up the exports by ordinal. File and header
 * failures throw a ModuleError under either constructor, while export problems go to the sink,
 * which decides whether to stop. The two record pointers are set together or not at all.
 */
#include "host/load/module.h"
#include "contract/export_ordinals.h"

#include <windows.h>

#include <vector>

#include "host/files/files.h"
#include "host/files/paths.h"
#include "host/guard/calls.h"

namespace host {

namespace {

constexpr std::uint64_t MaxFileSize = std::uint64_t(1) << 28;

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::vector<unsigned char> bytes;
    try {
        // One byte beyond the limit is asked for, so that a file of exactly 268,435,456 bytes
        // passes and a longer one shows itself without being read to its end.
        bytes = readFileStart(path, static_cast<std::size_t>(MaxFileSize) + 1);
    } catch (const FileError& error) {
        throw ModuleError(error.what());
    }
    if (bytes.size() > MaxFileSize)
        throw ModuleError("'" + path + "' is not a 32-bit Windows DLL: the file is larger than 256 MiB");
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

// The system's loader maps the module at `systemPath` and runs its entry routine;
// null, with the error in GetLastError, where it refuses. A fault in the loader's
// own code is named as the loader's (host/guard/faults.h).
HMODULE loadContained(const std::wstring& systemPath)
{
    // The argument and the result travel as 32-bit numbers. These hold a whole pointer because a
    // process that loads a 32-bit DLL is itself 32-bit.
    const auto name = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(systemPath.c_str()));
    const std::uint32_t module = callModuleRoutine(EntryLoading, reinterpret_cast<const void*>(&LoadLibraryW), name);
    return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(module));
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
    // Unloading runs the entry routine again.
    callModuleRoutine(EntryUnloading, reinterpret_cast<const void*>(&FreeLibrary),
                      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module)));
}

PeImage GaugeModule::load(const std::string& path, LoadMode mode, std::unique_ptr<void, Unload>& library)
{
    const std::vector<std::uint8_t> file = readFile(path);
    PeHeaders headers = dllHeaders(path, file);
    // Returns before `library` is set, so handle() stays null and nothing is unloaded later.
    if (mode == LoadMode::MapOnly)
        return PeImage::mapFile(file, std::move(headers));

    // Keeps the system from showing message boxes for critical errors or files it cannot find. The
    // mode belongs to the whole process, so the old one is put back before the result is looked
    // at, on failure too.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const auto module = loadContained(systemPath(path));
    // Taken before SetErrorMode, which could replace the thread's last error.
    const DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (module == nullptr)
        throw ModuleError("the system's loader refused '" + path + "': " + windowsErrorText(error));
    // Ownership passes here first: if loadedAt throws, the module is still unloaded.
    library.reset(module);
    return PeImage::loadedAt(module, std::move(headers));
}

GaugeModule::GaugeModule(const std::string& path, LoadMode mode) : GaugeModule(path, mode, readers()) {}

// load fills library_ while pe_ is being initialised, which works only because library_ is
// declared, and so constructed, before pe_. If findRecords throws, the members are destroyed and a
// loaded module is unloaded.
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
                              notExported + "ImportTable (ordinal " + std::to_string(IMPORT_TABLE_ORDINAL) + ")"));
        return;
    }

    struct Wanted {
        std::uint32_t ordinal;
        std::string name;
        std::uint32_t size;
        Access access;
        const ExportEntry* entry = nullptr;
    };
    Wanted wanted[] = {{IMPORT_TABLE_ORDINAL, "ImportTable", sizeof(gauge::ImportEntry), Access::Writable},
                       {LINKAGE_ORDINAL, "Linkage", sizeof(LinkageHead), Access::ReadOnly}};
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
        // Already reported above; under a sink that returns, the other record is still examined.
        if (record.entry == nullptr || record.entry->forwarded)
            continue;
        const std::uint32_t address = image().base() + record.entry->rva;
        const std::optional<std::string> problem = image().dataProblem(address, record.size, record.access);
        // An export into code is reported as such even if its bytes could be read, so `code` is
        // asked before `problem`.
        if (record.entry->code)
            sink.report(problemAt(place(record), "refers to code where the " + record.name + " record belongs",
                                  "export " + record.name + " " + problem.value_or("points into code")));
        else if (problem)
            sink.report(problemAt(place(record), *problem));
        else
            found[i] = const_cast<void*>(ImageView::pointer(address));
    }
    // One usable record is not enough: otherwise both pointers stay null, and hasRecords() answers
    // for the pair.
    if (found[0] != nullptr && found[1] != nullptr) {
        importTable_ = static_cast<gauge::ImportEntry*>(found[0]);
        linkage_ = static_cast<LinkageHead*>(found[1]);
    }
}

}  // namespace host
