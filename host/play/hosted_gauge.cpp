/*
 * Connects a loaded gauge module to the host's service table and runs its routines one contained
 * call at a time. The constructor names the places where module code may run; each routine method
 * then goes through call, which uses one index for both the place and the code pointer. The caller
 * keeps the order of the routines.
 */
#include "host/play/hosted_gauge.h"

#include "host/guard/calls.h"

namespace host {

namespace {

std::string transformName(const Element& element, const Input& input)
{
    return "the " + std::string(input.name()) + " input transform of " + elementLabel(element);
}

}  // namespace

HostedGauge::HostedGauge(const std::string& path, LoadMode mode) : module(path, mode), records(readRecords(module))
{
    // Members are built in the order module, records, services, so the table exists before its
    // address is written here.
    records.serviceImport->hostPointer = services.table();
    services.chainHead = records.chain.front().head;
    const auto routines = gaugeRoutines(*records.header);
    for (std::size_t i = 0; i < routines.size(); ++i)
        routinePlaces_[i] = placeNamed(std::string("the gauge routine GaugeHeader.") + routines[i].name);
    for (const Element& element : records.chain) {
        for (const Input& input : element.inputs) {
            // An input without a transform still takes an entry: evaluateChain advances one place
            // per non-empty input, so a gap would shift the later ones.
            if (!input.empty())
                inputPlaces_.push_back(input.transform == nullptr ? NoModuleCode
                                                                  : placeNamed(transformName(element, input)));
        }
    }
}

// The routine's code is read from the header at each call, as a panel host does.
template <class... Words>
std::uint32_t HostedGauge::call(RoutineId routine, Words... words)
{
    return callModuleRoutine(routinePlaces_[routine], gaugeRoutines(*records.header)[routine].code, words...);
}

std::uint32_t HostedGauge::query()
{
    return call(QueryRoutine);
}

std::uint32_t HostedGauge::install(std::uint32_t word)
{
    return call(InstallRoutine, word);
}

std::uint32_t HostedGauge::initialize()
{
    return call(InitializeRoutine);
}

std::uint32_t HostedGauge::update()
{
    return call(UpdateRoutine);
}

std::uint32_t HostedGauge::generate(std::uint32_t word)
{
    return call(GenerateRoutine, word);
}

std::uint32_t HostedGauge::draw()
{
    return call(DrawRoutine);
}

std::uint32_t HostedGauge::kill()
{
    return call(KillRoutine);
}

}  // namespace host
