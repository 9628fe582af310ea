/*
 * Turns keyed numbers into the host's units, collecting a value per control, the key that gave it
 * and a warning where it lies outside the range. Each add() makes its checks in turn and throws a
 * StateError at the first that fails, before the value is stored.
 */
#include "state/state_reader.h"

#include <cmath>
#include <cstdio>

#include "state/controls.h"

namespace {

std::string number(double value, const char* format = "%g")
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string knownKeys()
{
    std::string keys;
    for (const Control& control : Controls)
        keys += std::string(keys.empty() ? "" : ", ") + control.name;
    for (const PilotUnit& unit : PilotUnits)
        keys += std::string(", ") + unit.name;
    return keys;
}

}  // namespace

void StateReader::add(const std::string& key, const nlohmann::json& value)
{
    const PilotUnit* dots = findPilotUnit(key);
    const Control* control = findControl(dots != nullptr ? dots->control : key);
    if (control == nullptr)
        throw StateError("unknown variable \"" + key + "\" (the names: " + knownKeys() + ")");
    if (!value.is_number() && !value.is_null())
        throw StateError("\"" + key + "\" must be a number (or null for NaN)");
    // NaN stays NaN through the multiplication by the dots' factor, so the picture rule below
    // decides whether a null is taken.
    const double given = value.is_null() ? NAN : value.get<double>();
    const double units = dots != nullptr ? given * dots->unitsPerDot : given;
    const std::string text = "\"" + key + "\": " + value.dump();
    if (!commandline::hasPicture(control->beyond, units, control->min, control->max))
        throw StateError(text + " has no picture on this instrument: " + control->name + " takes " +
                         commandline::takes(control->beyond) + " (" + number(control->min) + " to " + number(control->max) + " " + control->unit + ")");
    // Giving the same key again is allowed and replaces the value; "deviation" followed by
    // "deviation_dots" is refused, and the first value stays.
    if (const auto [at, added] = keys_.try_emplace(control->name, key); !added && at->second != key)
        throw StateError("\"" + at->second + "\" and \"" + key + "\" both set " + control->name + ": give one of them");
    values_[control->name] = units;
    // Written as a negation so that NaN, for which both comparisons are false, also counts as
    // outside. A heading of 370 that passed the picture rule is stored as 370, with a warning that
    // it is outside "0 to 360 degrees".
    if (!(units >= control->min && units <= control->max)) {
        const std::string range =
            dots != nullptr ? number(control->min / dots->unitsPerDot, "%.3g") + " to " +
                                  number(control->max / dots->unitsPerDot, "%.3g") + " dots"
                            : number(control->min) + " to " + number(control->max) + " " + control->unit;
        warnings_.push_back(text + " is outside " + range + ": " + control->shownBeyond);
    }
}

void printWarnings(const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "hsibench: warning: %s\n", warning.c_str());
}
