#include "host/cli/state_options.h"
#include "host/cli/numbers.h"
#include "host/play/named_variables.h"

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace host::cli {

namespace {

std::string defaultText(std::uint32_t varId)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", Variables().get(varId));
    return text;
}

}  // namespace

struct StateOptions::Given {
    struct Named {
        double value;
        std::string option;  // the option that set it
    };
    struct Generic {
        std::uint32_t varId;
        double value;
        std::string text;  // the --var as given
    };
    std::map<std::uint32_t, Named> named;
    std::vector<Generic> generic;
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
                       const auto value = parseReal(text);
                       if (!value)
                           throw CLI::ValidationError(option, "'" + text + "' is not a number");
                       given->named[varId] = {*value, option};
                   },
                   std::string(variable.meaning) + ": " + variable.range + "; default " + defaultText(varId))
            ->type_name("NUMBER");
    }
    auto given = given_;
    command.add_option_function<std::vector<std::string>>(
               "--var",
               [given](const std::vector<std::string>& items) {
                   for (const std::string& item : items) {
                       const auto equals = item.find('=');
                       const auto id = equals == std::string::npos
                                           ? std::nullopt
                                           : parseWhole(item.substr(0, equals), 0, 0xFFFFFFFF);
                       const auto value = equals == std::string::npos ? std::nullopt
                                                                      : parseReal(item.substr(equals + 1));
                       if (!id || !value)
                           throw CLI::ValidationError("--var", "'" + item + "' is not N=V (a variable number and a value)");
                       given->generic.push_back({static_cast<std::uint32_t>(*id), *value, item});
                   }
               },
               "any variable by number: N=V (repeatable; the last for a number counts); a variable that no "
               "element reads gets a warning, and one that a named option above also sets is an error")
        ->type_name("N=V")
        ->allow_extra_args(false);
}

Variables StateOptions::variables(const GaugeRecords& records) const
{
    std::set<std::uint32_t> read;
    for (const Element& element : records.chain) {
        for (const Input& input : element.inputs) {
            if (!input.empty())
                read.insert(input.var->varId);
        }
    }
    Variables variables;
    for (const Given::Generic& var : given_->generic) {
        if (const auto named = given_->named.find(var.varId); named != given_->named.end())
            throw std::invalid_argument(named->second.option + " and --var " + var.text + " both set variable " +
                                        std::to_string(var.varId) + ": give one of them");
        if (read.count(var.varId) == 0)
            std::fprintf(stderr, "gaugehost: warning: --var %s: no element of the gauge reads variable %u\n",
                         var.text.c_str(), static_cast<unsigned>(var.varId));
        variables.set(var.varId, var.value);
    }
    for (const auto& [varId, named] : given_->named)
        variables.set(varId, named.value);
    return variables;
}

}  // namespace host::cli
