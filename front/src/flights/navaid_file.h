// The navaid database that flights from recorded tracks tune their navaids in: the
// file --navdata names, or else the one installed with FlightGear. It is read the
// first time a flight needs it, so that keyframe scenarios never wait for it. Rows
// it leaves out are a warning for a file named, as for hsibench nav.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "navaid_database.h"

// There is no navaid file to read: none named and none installed.
struct NoNavaidFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class NavaidFile {
public:
    explicit NavaidFile(std::string path = {}) : path_(std::move(path)) {}

    // Whether there is a file to read: one named, or an installed one.
    bool available() const { return !path_.empty() || nav::NavaidDatabase::findInstalled().has_value(); }
    // The database; NoNavaidFile when there is none, a std::runtime_error of one line
    // when it cannot be read.
    const nav::NavaidDatabase& database();

private:
    std::string path_;
    std::optional<nav::NavaidDatabase> database_;
};
