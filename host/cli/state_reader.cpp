/*
 * Checks keys and numbers and keeps them in a map from variable number to value, to be written
 * into a Variables later. readStateFile reads and parses a file and hands the object to addObject,
 * which passes each member to add. There the key is resolved, dots become units, and the value is
 * refused, stored with a warning or stored plainly. File and parse errors are rethrown as
 * StateError, so a caller has one type to catch.
 */
#include "host/cli/state_reader.h"
#include "host/cli/strict_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/files/files.h"
#include "host/files/paths.h"
#include "host/play/named_variables.h"

namespace host::cli {

namespace {

// 1,048,576 bytes; a file of exactly this size is still accepted.
constexpr std::size_t MaxStateFileBytes = 1 << 20;

// A range's end as messages give it: raw units as they are, dots to three figures.
std::string number(double value, const char* format = "%g")
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A variable number: decimal digits and nothing else.
std::optional<std::uint32_t> variableNumber(const std::string& key)
{
    std::uint32_t id = 0;
    // from_chars takes no sign or space for an unsigned type and reports a number too large for 32
    // bits. It stops quietly at the first other character, so "40x" is refused only because end
    // falls short of the key's end.
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (key.empty() || error != std::errc() || end != key.data() + key.size())
        return std::nullopt;
    return id;
}

std::string knownKeys()
{
    std::string keys;
    for (const NamedVariable& variable : NamedVariables)
        keys += std::string(keys.empty() ? "" : ", ") + variable.name;
    for (const PilotUnit& unit : PilotUnits)
        keys += std::string(", ") + unit.name;
    return keys;
}

}  // namespace

void StateReader::add(const std::string& key, double value, const std::string& given, const std::string& label)
{
    // A dots name leads to the variable behind it, a plain name is looked up as it is, and only
    // then is the key tried as a number. A number that matches no named variable is still
    // accepted, but without range checks or a warning.
    const PilotUnit* dots = findPilotUnit(key);
    const NamedVariable* variable = findNamedVariable(dots != nullptr ? dots->variable : key);
    std::uint32_t varId = 0;
    if (variable != nullptr) {
        varId = variable->varId;
    } else if (const auto id = variableNumber(key)) {
        varId = *id;
        variable = namedVariableById(varId);
    } else {
        throw StateError("\"" + key + "\" is neither a variable name nor a variable number (the names: " +
                         knownKeys() + ")");
    }
    // The limits below are in units, so dots are converted before any comparison.
    const double units = dots != nullptr ? value * dots->unitsPerDot : value;
    std::string warning;
    if (variable != nullptr) {
        if (!commandline::hasPicture(variable->beyond, units, variable->low, variable->high))
            throw StateError(given + " has no picture on this instrument: " + variable->name + " takes " +
                             commandline::takes(variable->beyond) + " (" + variable->range + ")");
        // Written as a negated "inside" test so that NaN, which fails both comparisons, counts as
        // outside and gets the warning.
        if (!(units >= variable->low && units <= variable->high)) {
            const std::string range =
                dots != nullptr ? number(variable->low / dots->unitsPerDot, "%.3g") + " to " +
                                      number(variable->high / dots->unitsPerDot, "%.3g") + " dots"
                                : number(variable->low) + " to " + number(variable->high) + " " + variable->unit;
            warning = given + " is outside " + range + ": " + variable->shownBeyond;
        }
    }
    // try_emplace leaves an existing entry alone, so its key can be compared first. The comparison
    // is by spelling: "40" after "40" replaces the value, while "040" after "40" is an error
    // although both mean variable 40. All checks come before this, so a refused value changes
    // nothing.
    const auto [at, added] = values_.try_emplace(varId, Value{units, key, label, warning});
    if (!added) {
        if (at->second.key != key)
            throw StateError(at->second.label + " and " + label + " both set variable " + std::to_string(varId) +
                             ": give one of them");
        at->second = Value{units, key, label, warning};
    }
}

void StateReader::addObject(const nlohmann::ordered_json& object, const std::string& where)
{
    const std::string prefix = where.empty() ? "" : where + ": ";
    if (!object.is_object())
        throw StateError(prefix + "a state must be one JSON object of names or numbers and values");
    for (const auto& [key, value] : object.items()) {
        if (!value.is_number() && !value.is_null())
            throw StateError(prefix + "the value of \"" + key + "\" must be a number (or null for NaN)");
        const std::string quoted = "\"" + key + "\"";
        try {
            // JSON has no NaN, so null stands for it.
            add(key, value.is_null() ? NAN : value.get<double>(), prefix + quoted + ": " + value.dump(), quoted);
        } catch (const StateError& error) {
            const std::string text = error.what();
            // Messages built from `given` already start with the prefix, those for an unknown key
            // or a clash do not; the test keeps the file's name from appearing twice. Members
            // added before the failing one stay in the reader.
            throw StateError(text.rfind(prefix, 0) == 0 ? text : prefix + text);
        }
    }
}

void StateReader::setOver(const StateReader& over)
{
    // Replaces the whole entry, its key and warning included, so a variable set by different keys
    // in the two readers is no clash here.
    for (const auto& [varId, value] : over.values_)
        values_.insert_or_assign(varId, value);
}

void StateReader::applyTo(Variables& variables) const
{
    for (const auto& [varId, value] : values_)
        variables.set(varId, value.value);
}

std::vector<std::string> StateReader::warnings() const
{
    std::vector<std::string> lines;
    for (const auto& [varId, value] : values_) {
        if (!value.warning.empty())
            lines.push_back(value.warning);
    }
    return lines;
}

void readStateFile(const std::string& path, StateReader& reader)
{
    std::vector<unsigned char> bytes;
    try {
        // One byte more than the limit is requested, so that a file that is too long can be told
        // from one that just fits.
        bytes = readFileStart(path, MaxStateFileBytes + 1);
    } catch (const FileError& error) {
        throw StateError(error.what());
    }
    if (bytes.size() > MaxStateFileBytes)
        throw StateError(path + ": a state file is at most 1 MiB");
    nlohmann::ordered_json object;
    try {
        object = parseStrictJson(std::string(bytes.begin(), bytes.end()), "the file");
    } catch (const StrictJsonError& error) {
        throw StateError(path + ": " + error.what());
    }
    reader.addObject(object, path);
}

}  // namespace host::cli
