// A scenario played on a session. The flight starts from the session's state; at each
// time shown the scenario's values are set over it (each only when it differs from the
// value the flight set last, so that a knob click holds until a keyframe moves that
// variable again) and then the clicks of the keyframes passed since the time shown
// before, once each, in order. Going back in time starts again from the start state.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "client/host_client.h"
#include "flights/scenario.h"

class Flight {
public:
    // Starts from the session's variables as they are now.
    Flight(const Scenario& scenario, HostClient& client);

    void showAt(double time);

private:
    const Scenario& scenario_;
    HostClient& client_;
    nlohmann::json start_;                  // every variable by number, as the host names them
    std::optional<double> shown_;           // the time shown last
    std::map<std::string, double> set_;     // the values the flight set last, by name
    std::size_t clickedKeyframes_ = 0;      // keyframes whose clicks have been applied
};
