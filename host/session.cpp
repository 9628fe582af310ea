#include "host/session.h"

namespace host {

GaugeSession::GaugeSession(const std::string& path, LoadMode mode) : module(path, mode), records(readRecords(module))
{
    for (gauge::ImportEntry* entry : records.imports) {
        if (entry->importId == gauge::HostServicesImportId)
            serviceImport_ = entry;
    }
    if (serviceImport_ == nullptr)
        throw ModuleError("ImportTable has no entry for the host's service table (id 15)");
    serviceImport_->hostPointer = services.table();
    services.chainHead = records.chain.front().head;
}

std::uint32_t GaugeSession::query() { return records.header->onQuery(); }
std::uint32_t GaugeSession::install(std::uint32_t word) { return records.header->onInstall(word); }
std::uint32_t GaugeSession::initialize() { return records.header->onInitialize(); }
std::uint32_t GaugeSession::update() { return records.header->onUpdate(); }
std::uint32_t GaugeSession::generate(std::uint32_t word) { return records.header->onGenerate(word); }
std::uint32_t GaugeSession::draw() { return records.header->onDraw(); }
std::uint32_t GaugeSession::kill() { return records.header->onKill(); }

}  // namespace host
