// The instrument's state as people give it: values by a variable's name
// ("deviation"), by its name in dots ("deviation_dots") or by its number ("40").
// One reader serves the command line's state options, a --state file and the
// session's "set", so that every value meets the same rules: a value outside a
// variable's range is taken with a warning where the instrument still has a
// picture for it and refused where it has none, and one variable given two ways
// (in units and in dots, by name and by number) is an error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/play/variables.h"

namespace host::cli {

struct StateError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

class StateReader {
public:
    // One value. `given` is how it was written, for messages ("--deviation 200",
    // "\"deviation\": 200"); `label` names its key where two keys set one variable
    // ("--deviation", "--var 40=200"). A later value by the same key replaces an
    // earlier one. Throws StateError for an unknown key, a value that the instrument
    // has no picture for, and a variable that another key has set already.
    void add(const std::string& key, double value, const std::string& given, const std::string& label);

    // Every key and value of a JSON object: numbers, or null for NaN. `where`, if not
    // empty, starts every message (a file's name).
    void addObject(const nlohmann::ordered_json& object, const std::string& where);

    // Each variable that `over` sets takes its value from there.
    void setOver(const StateReader& over);

    // The values over `variables`.
    void applyTo(Variables& variables) const;
    bool empty() const { return values_.empty(); }
    // One line for each value outside its range, without the program's name.
    std::vector<std::string> warnings() const;

private:
    struct Value {
        double value;
        std::string key, label;
        std::string warning;  // empty, or the warning it gets
    };
    std::map<std::uint32_t, Value> values_;
};

// A --state FILE: one JSON object as the session's "set" takes it, read into `reader`.
// The errors name the file.
void readStateFile(const std::string& path, StateReader& reader);

}  // namespace host::cli
