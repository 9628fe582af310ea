/*
 * Declares the options that set the gauge's variables and builds the Variables a command starts
 * from. While the command line is parsed, the callbacks fill two readers in a shared Given, one
 * for the --state file and one for the other options. variables() is called later, once a module's
 * records are known: it warns about --var numbers the gauge does not read, lays the options over
 * the file and applies the result to default values.
 */
#include "host/cli/state_options.h"
#include "host/cli/numbers.h"
#include "host/cli/state_reader.h"
#include "host/play/named_variables.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host::cli {

namespace {

// A newly made Variables holds the defaults, so the help text follows them without a table of its
// own.
std::string defaultText(std::uint32_t varId)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", Variables().get(varId));
    return text;
}

// --deviation-dots for the key deviation_dots.
std::string optionName(const char* key)
{
    std::string option = std::string("--") + key;
    for (char& c : option) {
        if (c == '_')
            c = '-';
    }
    return option;
}

}  // namespace

// What the parse collected, shared by the option callbacks and variables(). It sits behind a
// shared pointer so that the callbacks can hold it without holding the StateOptions object.
struct StateOptions::Given {
    StateReader file;     // --state FILE
    StateReader options;  // the options, over the file
    struct Generic {
        std::uint32_t varId;
        std::string text;  // the --var as given
    };
    std::vector<Generic> generic;
    std::set<std::string> warned;  // each warning once, though diff reads the state for each module

    void warn(const std::string& text)
    {
        // insert reports true only for a text not seen before, so a repeated warning is dropped.
        if (warned.insert(text).second)
            std::fprintf(stderr, "gaugehost: warning: %s\n", text.c_str());
    }
};

StateOptions::StateOptions(CLI::App& command) : given_(std::make_shared<Given>())
{
    // One option for a key of the state reader: its value goes to the reader as typed.
    auto addKey = [this, &command](const char* key, const std::string& help) {
        // A local copy for the callback to capture, as a captured member would mean capturing
        // this. The key is kept as a bare pointer, so the name tables must outlive the parse.
        auto given = given_;
        const std::string option = optionName(key);
        command.add_option_function<std::string>(
                   option,
                   [given, key, option](const std::string& text) {
                       const auto value = parseReal(text);
                       if (!value)
                           throw CLI::ValidationError(option, "'" + text + "' is not a number");
                       try {
                           given->options.add(key, *value, option + " " + text, option);
                       } catch (const StateError& error) {
                           // Turned into the parser's own exception, so a state error is reported
                           // like any other bad option.
                           throw CLI::ValidationError(error.what());
                       }
                   },
                   help)
            ->type_name("NUMBER");
    };
    for (const NamedVariable& variable : NamedVariables)
        addKey(variable.name, std::string(variable.meaning) + ": " + variable.range + "; default " +
                                  defaultText(variable.varId));
    for (const PilotUnit& unit : PilotUnits)
        addKey(unit.name, std::string(unit.meaning) + "; instead of " + optionName(unit.variable));

    auto given = given_;
    command.add_option_function<std::vector<std::string>>(
               "--var",
               [given](const std::vector<std::string>& items) {
                   for (const std::string& item : items) {
                       const auto equals = item.find('=');
                       // "45=55" gives number 45 and value 55; "=55" fails because an empty text
                       // is no number. The upper bound is the largest 32-bit value, which keeps
                       // the cast below free of loss.
                       const auto id = equals == std::string::npos
                                           ? std::nullopt
                                           : parseWhole(item.substr(0, equals), 0, 0xFFFFFFFF);
                       const auto value = equals == std::string::npos ? std::nullopt
                                                                      : parseReal(item.substr(equals + 1));
                       if (!id || !value)
                           throw CLI::ValidationError("--var", "'" + item + "' is not N=V (a variable number and a value)");
                       try {
                           // The number is written out anew, so "045=1" and "45=2" reach the
                           // reader under the same key, "45".
                           given->options.add(std::to_string(*id), *value, "--var " + item, "--var " + item);
                       } catch (const StateError& error) {
                           throw CLI::ValidationError(error.what());
                       }
                       // Noted only once the reader has accepted the value; variables() goes
                       // through this list for its warnings.
                       given->generic.push_back({static_cast<std::uint32_t>(*id), item});
                   }
               },
               "any variable by number: N=V (repeatable; the last for a number counts); a variable that no "
               "element reads gets a warning, and one that a named option above also sets is an error")
        ->type_name("N=V")
        ->allow_extra_args(false);
    // The file has a reader of its own, so it makes no difference whether --state stands before or
    // after the other options.
    command.add_option_function<std::string>(
               "--state",
               [given](const std::string& path) {
                   try {
                       readStateFile(path, given->file);
                   } catch (const StateError& error) {
                       throw CLI::ValidationError(error.what());
                   }
               },
               "the state as one JSON object, as the session's \"set\" takes it (e.g. {\"heading\": 90, "
               "\"deviation_dots\": -1}); the options above count over it")
        ->type_name("FILE");
}

Variables StateOptions::variables(const GaugeRecords& records) const
{
    std::set<std::uint32_t> read;
    for (const Element& element : records.chain) {
        for (const Input& input : element.inputs) {
            // An empty input is skipped before its var is followed.
            if (!input.empty())
                read.insert(input.var->varId);
        }
    }
    // This cannot be checked during the parse, when the records are not at hand. A number that no
    // element reads only brings a warning; its value is still applied below.
    for (const Given::Generic& var : given_->generic) {
        if (read.count(var.varId) == 0)
            given_->warn("--var " + var.text + ": no element of the gauge reads variable " + std::to_string(var.varId));
    }
    // Works on a copy, so the parsed file state stays unchanged and a call for another module
    // starts from the same values.
    StateReader state = given_->file;
    state.setOver(given_->options);
    for (const std::string& warning : state.warnings())
        given_->warn(warning);
    // Starts from the defaults, which remain for whatever neither the file nor an option sets.
    Variables variables;
    state.applyTo(variables);
    return variables;
}

}  // namespace host::cli
