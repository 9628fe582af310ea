#include "flights/flight.h"

using json = nlohmann::json;

Flight::Flight(const Scenario& scenario, HostClient& client) : scenario_(scenario), client_(client)
{
    start_ = client.request(requests::set())["variables"];
}

void Flight::showAt(double time)
{
    if (!shown_ || time < *shown_) {
        client_.request(requests::set(start_));  // by number, as the host gave them
        set_.clear();
        clickedKeyframes_ = 0;
    }
    json values = json::object();
    for (const auto& [name, value] : scenario_.valuesAt(time)) {
        const auto last = set_.find(name);
        if (last == set_.end() || last->second != value) {
            values[name] = value;
            set_[name] = value;
        }
    }
    if (!values.empty())
        client_.request(requests::set(values));  // by name, over them
    // The clicks passed since the time shown before, a few on their way at once (the
    // answers come in order; more would fill the pipes both ways).
    constexpr std::size_t OnTheirWay = 32;
    const std::size_t due = scenario_.keyframesUpTo(time);
    std::size_t waiting = 0;
    for (; clickedKeyframes_ < due; ++clickedKeyframes_) {
        for (const Click& click : scenario_.keyframes[clickedKeyframes_].clicks) {
            if (waiting == OnTheirWay) {
                client_.receive();
                --waiting;
            }
            client_.send(requests::click(click.x, click.y));
            ++waiting;
        }
    }
    for (; waiting > 0; --waiting)
        client_.receive();
    shown_ = time;
}
