// One line of a feed: a JSON object that gives the instrument's variables by the
// session's names (in units or in dots), or an aircraft's position with a navaid
// tuned, from which the navigation model gives them (README, "Feeds").
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model.h"
#include "flights/navaid_file.h"

// A line that gives no state: what is wrong with it, in one line.
struct FeedLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FeedLineReader {
public:
    explicit FeedLineReader(NavaidFile& navaids) : navaids_(navaids) {}

    // The variables the line gives, by control name in the host's units.
    std::map<std::string, double> read(std::string_view line);

private:
    std::map<std::string, double> fromPosition(const nlohmann::json& line);
    const nav::Receiver& tune(const std::string& name, const nav::Position& near);

    NavaidFile& navaids_;
    std::string tuned_;  // the name the receiver below was tuned by
    std::optional<nav::Receiver> receiver_;
};
