// Runs the structural check and the host's readers on every module named in
// a list file, all in this one process, and prints one JSON line per module as soon
// as it is done; a crash ends the output early, so the driver sees which module
// caused it. No module code runs: the modules are mapped, never started.
//
// usage: load_fuzz_runner LIST_FILE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/draw/bitmaps.h"
#include "host/inspect/check.h"
#include "host/play/hosted_gauge.h"
#include "host/inspect/size.h"

namespace {

using json = nlohmann::ordered_json;

json checkOutcome(const std::string& path)
{
    try {
        const host::CheckReport report = host::checkModule(path);
        json findings = json::array();
        for (const host::Finding& finding : report.findings)
            findings.push_back(finding.record + ", " + finding.field + ": " + finding.message);
        return {{"exit", report.clean() ? 0 : 1}, {"findings", findings}};
    } catch (const host::ModuleError& error) {
        return {{"exit", 2}, {"error", error.what()}};
    } catch (const std::exception& error) {
        return {{"exit", "unexpected"}, {"error", error.what()}};
    }
}

json readOutcome(const std::string& path)
{
    try {
        // What inspect and render read besides running the gauge: records, directories,
        // the size report and every bitmap decoded.
        host::HostedGauge hosted(path, host::LoadMode::MapOnly);
        hosted.module.pe().exports().get();
        host::moduleSize(hosted.module);
        int bitmaps = 0;
        for (const std::uint32_t id : host::bitmapIds(hosted.module)) {
            host::loadBitmap(hosted.module, id);
            ++bitmaps;
        }
        return {{"exit", 0}, {"bitmaps", bitmaps}};
    } catch (const host::ModuleError& error) {
        return {{"exit", 2}, {"error", error.what()}};
    } catch (const std::exception& error) {
        return {{"exit", "unexpected"}, {"error", error.what()}};
    }
}

// A fault in the host's own code is what this runner looks for: say so at once and
// stop, rather than wait for a debugger.
LONG WINAPI onCrash(EXCEPTION_POINTERS* info)
{
    std::fprintf(stderr, "load_fuzz_runner: the host crashed: exception 0x%08lx at 0x%08lx\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress)));
    std::fflush(stderr);
    std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(onCrash);
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_fuzz_runner LIST_FILE\n");
        return 1;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "load_fuzz_runner: cannot open '%s'\n", argv[1]);
        return 1;
    }
    for (std::string path; std::getline(list, path);) {
        if (path.empty())
            continue;
        const json line = {{"path", path}, {"check", checkOutcome(path)}, {"read", readOutcome(path)}};
        std::printf("%s\n", line.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        std::fflush(stdout);
    }
    std::printf("done\n");
    return 0;
}
