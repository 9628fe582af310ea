/*
 * Links a loaded gauge module to the host and then runs the gauge's routines on request. The
 * constructor reads the module's records and throws when the import entry is absent, so no routine
 * can be called on a session whose set-up failed. While a routine runs, a RunningModuleCode object
 * names it, and the routine's result goes back unchanged.
 */
#include "host/session.h"

#include "host/containment.h"

namespace host {

GaugeSession::GaugeSession(const std::string& path, LoadMode mode) : module(path, mode), records(readRecords(module))
{
    // The loop does not stop at a match, so of several matching entries the last one is used.
    for (gauge::ImportEntry* entry : records.imports) {
        if (entry->importId == gauge::HostServicesImportId)
            serviceImport_ = entry;
    }
    if (serviceImport_ == nullptr)
        throw ModuleError("ImportTable has no entry for the host's service table (id 15)");
    // Must precede every routine call: the module's routines fetch their services through this
    // pointer.
    serviceImport_->hostPointer = services.table();
    services.chainHead = records.chain.front().head;
}

std::uint32_t GaugeSession::query()
{
    RunningModuleCode running("the gauge routine GaugeHeader.onQuery");
    return records.header->onQuery();
}

std::uint32_t GaugeSession::install(std::uint32_t word)
{
    RunningModuleCode running("the gauge routine GaugeHeader.onInstall");
    return records.header->onInstall(word);
}

std::uint32_t GaugeSession::initialize()
{
    RunningModuleCode running("the gauge routine GaugeHeader.onInitialize");
    return records.header->onInitialize();
}

std::uint32_t GaugeSession::update()
{
    RunningModuleCode running("the gauge routine GaugeHeader.onUpdate");
    return records.header->onUpdate();
}

std::uint32_t GaugeSession::generate(std::uint32_t word)
{
    RunningModuleCode running("the gauge routine GaugeHeader.onGenerate");
    return records.header->onGenerate(word);
}

std::uint32_t GaugeSession::draw()
{
    RunningModuleCode running("the gauge routine GaugeHeader.onDraw");
    return records.header->onDraw();
}

std::uint32_t GaugeSession::kill()
{
    RunningModuleCode running("the gauge routine GaugeHeader.onKill");
    return records.header->onKill();
}

}  // namespace host
