#include "host/play/session.h"

#include "host/play/containment.h"

namespace host {

namespace {

// Calls one of the gauge's routines inside a scope that names it.
template <class Routine, class... Arguments>
std::uint32_t callRoutine(const char* name, Routine routine, Arguments... arguments)
{
    RunningModuleCode running(std::string("the gauge routine GaugeHeader.") + name);
    return routine(arguments...);
}

}  // namespace

GaugeSession::GaugeSession(const std::string& path, LoadMode mode) : module(path, mode), records(readRecords(module))
{
    records.serviceImport->hostPointer = services.table();
    services.chainHead = records.chain.front().head;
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
