#include "host/cli/state_options.h"
#include "host/play/named_variables.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host::cli {

namespace {

// A whole decimal string as a double; nothing else of the text may remain.
std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::size_t used = 0;
    try {
        const double value = std::stod(text, &used);
        if (used != text.size())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

struct StateOptions::Given {
    std::map<std::uint32_t, double> named;
    std::vector<std::pair<std::uint32_t, double>> generic;
};

StateOptions::StateOptions(CLI::App& command) : given_(std::make_shared<Given>())
{
    for (const NamedVariable& variable : NamedVariables) {
        auto given = given_;
        const std::uint32_t varId = variable.varId;
        const std::string option = std::string("--") + variable.name;
        command.add_option_function<std::string>(
                   option,
                   [given, varId, option](const std::string& text) {
                       const auto value = parseNumber(text);
                       if (!value)
                           throw CLI::ValidationError(option, "'" + text + "' is not a number");
                       given->named[varId] = *value;
                   },
                   variable.meaning)
            ->type_name("NUMBER");
    }
    auto given = given_;
    command.add_option_function<std::vector<std::string>>(
               "--var",
               [given](const std::vector<std::string>& items) {
                   for (const std::string& item : items) {
                       const auto equals = item.find('=');
                       const auto id = equals == std::string::npos ? std::nullopt
                                                                   : parseNumber(item.substr(0, equals));
                       const auto value = equals == std::string::npos ? std::nullopt
                                                                      : parseNumber(item.substr(equals + 1));
                       if (!id || !value || *id < 0 || *id > 0xFFFFFFFF || std::floor(*id) != *id)
                           throw CLI::ValidationError("--var", "'" + item + "' is not N=V (a variable number and a value)");
                       given->generic.emplace_back(static_cast<std::uint32_t>(*id), *value);
                   }
               },
               "any variable by number: N=V (repeatable)")
        ->type_name("N=V")
        ->allow_extra_args(false);
}

Variables StateOptions::variables() const
{
    Variables variables;
    for (const auto& [varId, value] : given_->generic)
        variables.set(varId, value);
    for (const auto& [varId, value] : given_->named)
        variables.set(varId, value);
    return variables;
}

}  // namespace host::cli
