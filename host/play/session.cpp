/*
 * Loads a gauge module, connects it to the host's services and runs the routines listed in its
 * header. The constructor wires up the service table and chain head before any routine can be
 * called, and prepares a named place for each input transform. The methods then go through
 * callRoutine, which attaches the routine's name to the call.
 */
#include "host/play/session.h"

namespace host {

namespace {

// Calls one of the gauge's routines at the place that names it.
template <class Routine, class... Arguments>
std::uint32_t callRoutine(const char* name, Routine routine, Arguments... arguments)
{
    return callModuleRoutine(placeNamed(std::string("the gauge routine GaugeHeader.") + name),
                             reinterpret_cast<const void*>(routine), arguments...);
}

std::string transformName(const Element& element, const Input& input)
{
    return "the " + std::string(input.name) + " input transform of " + elementLabel(element);
}

}  // namespace

// records is read from module, so module has to be declared before it in the class: members are
// initialized in declaration order, whatever this list says.
GaugeSession::GaugeSession(const std::string& path, LoadMode mode) : module(path, mode), records(readRecords(module))
{
    records.serviceImport->hostPointer = services.table();
    // InstallChain compares its argument with this head. front() needs a chain of at least one
    // element.
    services.chainHead = records.chain.front().head;
    for (const Element& element : records.chain) {
        // Inputs without a transform get NoModuleCode instead of being skipped, so
        // transformPlaces_[e][i] keeps matching chain[e].inputs[i].
        std::vector<CodePlace>& places = transformPlaces_.emplace_back();
        for (const Input& input : element.inputs)
            places.push_back(input.transform == nullptr ? NoModuleCode : placeNamed(transformName(element, input)));
    }
}

std::uint32_t GaugeSession::query()
{
    return callRoutine("onQuery", records.header->onQuery);
}

std::uint32_t GaugeSession::install(std::uint32_t word)
{
    return callRoutine("onInstall", records.header->onInstall, word);
}

std::uint32_t GaugeSession::initialize()
{
    return callRoutine("onInitialize", records.header->onInitialize);
}

std::uint32_t GaugeSession::update()
{
    return callRoutine("onUpdate", records.header->onUpdate);
}

std::uint32_t GaugeSession::generate(std::uint32_t word)
{
    return callRoutine("onGenerate", records.header->onGenerate, word);
}

std::uint32_t GaugeSession::draw()
{
    return callRoutine("onDraw", records.header->onDraw);
}

std::uint32_t GaugeSession::kill()
{
    return callRoutine("onKill", records.header->onKill);
}

}  // namespace host
