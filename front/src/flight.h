// A scenario played on a session. The state at time t is the state the flight
// started from, with the scenario's values at t set over it and then every click due
// by t clicked through the gauge's mouse list, so any time can be shown in any order.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host_session.h"
#include "scenario.h"

class Flight {
public:
    // Starts from the session's variables as they are now.
    Flight(const Scenario& scenario, HostSession& session);

    void showAt(double time);

private:
    const Scenario& scenario_;
    HostSession& session_;
    nlohmann::json start_;  // every variable by number, as the host names them
};
