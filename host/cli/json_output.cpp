/*
 * Wraps a command's results in the common envelope and turns them into text; moduleDocument builds
 * on jsonDocument.
 */
#include "host/cli/json_output.h"

#include "host/guard/findings.h"

namespace host::cli {

json jsonDocument(const std::string& name, const json& body)
{
    json document = {{"format", "gaugehost-" + name}, {"version", JsonFormatVersion}};
    for (const auto& [key, value] : body.items())
        document[key] = value;
    return document;
}

json moduleDocument(const std::string& name, const json& body)
{
    json document = jsonDocument(name, body);
    // Collected at this call, so build the document after the module's code has run.
    document["findings"] = moduleFindings();
    return document;
}

std::string jsonText(const json& document)
{
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace host::cli
