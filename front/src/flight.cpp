/*
 * Rebuilds the session's state in full for each time shown, so nothing left by an earlier time
 * remains.
 */
#include "flight.h"

using json = nlohmann::json;

Flight::Flight(const Scenario& scenario, HostSession& session) : scenario_(scenario), session_(session)
{
    // Setting no variables changes nothing, but the answer lists them.
    start_ = session.request({{"op", "set"}, {"variables", json::object()}})["variables"];
}

void Flight::showAt(double time)
{
    json values = json::object();
    for (const auto& [name, value] : scenario_.valuesAt(time))
        values[name] = value;
    session_.request({{"op", "set"}, {"variables", start_}});  // by number, as the host gave them
    session_.request({{"op", "set"}, {"variables", values}});  // by name, over them
    // Clicks come last because they act on the values just set.
    for (const Click& click : scenario_.clicksUpTo(time))
        session_.request({{"op", "click"}, {"x", click.x}, {"y", click.y}});
}
