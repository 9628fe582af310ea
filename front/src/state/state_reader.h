// The instrument's state as people give it to the front end, in a scenario's
// keyframes and in the page's requests (its controls and its address): values by a
// control's name ("deviation") or by its name in dots ("deviation_dots"), the same
// keys and rules as the host's. A value outside a control's range is taken with a
// warning where the instrument still has a picture for it and refused where it has
// none; one control given both in units and in dots is an error.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class StateReader {
public:
    // One value: a number, or null for NaN. A StateError says what is wrong with it.
    void add(const std::string& key, const nlohmann::json& value);

    // The values by control name, in the host's units.
    const std::map<std::string, double>& values() const { return values_; }
    // One line for each value outside its range.
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    std::map<std::string, double> values_;
    std::map<std::string, std::string> keys_;  // control name -> the key that gave it
    std::vector<std::string> warnings_;
};

// Each warning on standard error, as hsibench's.
void printWarnings(const std::vector<std::string>& warnings);
