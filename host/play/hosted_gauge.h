// A hosted gauge: a gauge module loaded, read, and connected to our host's service
// table; the host's side of a gauge's life, one routine call at a time.
#pragma once

#include <array>
#include <string>
#include <type_traits>

#include "host/load/module.h"
#include "host/load/records.h"
#include "host/guard/record.h"
#include "host/play/services.h"

namespace host {

class HostedGauge {
public:
    // Loads and checks the module, then writes our table's address into its
    // ImportTable entry for the service table.
    explicit HostedGauge(const std::string& path, LoadMode mode = LoadMode::Run);

    GaugeModule module;
    GaugeRecords records;
    HostServices services;

    // The gauge routines, called through the gauge header as a panel host does.
    std::uint32_t query();
    std::uint32_t install(std::uint32_t word = 0);
    std::uint32_t initialize();
    std::uint32_t update();
    std::uint32_t generate(std::uint32_t word = 0);
    std::uint32_t draw();
    std::uint32_t kill();

    // The ImportTable entry that receives the service table.
    gauge::ImportEntry& serviceImport() const { return *records.serviceImport; }

    // Where each non-empty input's transform runs, in chain order, for
    // ChainValues::layOut (NoModuleCode for an input without a transform); each is
    // named when the gauge is hosted, before any transform runs.
    const std::vector<CodePlace>& inputPlaces() const { return inputPlaces_; }

private:
    template <class... Words>
    std::uint32_t call(RoutineId routine, Words... words);

    std::array<CodePlace, GaugeRoutineCount> routinePlaces_{};  // named when the gauge is hosted
    std::vector<CodePlace> inputPlaces_;
};

// The one way every command gives the gauge its life: installed (with word 0) and
// initialised, then `work` runs, then the gauge is killed. Returns what `work` returns.
template <class Work>
auto withRunningGauge(HostedGauge& hosted, Work&& work)
{
    hosted.install(0);
    hosted.initialize();
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
        work();
        hosted.kill();
    } else {
        auto result = work();
        hosted.kill();
        return result;
    }
}

}  // namespace host
