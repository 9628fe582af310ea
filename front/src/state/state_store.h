// The instrument's state as every page follows it: the controls' values by name, the
// source of the last change ("controls", "flight", a feed's name), a serial number that
// counts the changes, and how the host's worker stands (restarted, and why). Sources
// publish into it from any thread; its follower (the server's push to every open
// page) hears of each change in order.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

struct WorkerStatus {
    int restarts = 0;     // new workers started after one ended
    bool failed = false;  // it fails at every start: no more are started
    std::string notice;   // the line that the page shows, naming the cause; empty when all is well
};

struct StateSnapshot {
    std::uint64_t serial = 0;
    nlohmann::json variables = nlohmann::json::object();
    std::string source = "start";
    WorkerStatus worker;

    // The document of GET /api/state and of each push.
    nlohmann::ordered_json toJson() const;
};

class StateStore {
public:
    using Follower = std::function<void(const StateSnapshot&)>;

    // The values given are merged over those held; returns the new serial number.
    std::uint64_t publish(const nlohmann::json& variables, const std::string& source);
    void setWorker(WorkerStatus worker);
    StateSnapshot snapshot() const;
    // Called, under the store's lock, with every change from now on; one follower.
    void follow(Follower follower);

private:
    void changed();

    mutable std::mutex mutex_;
    StateSnapshot state_;
    Follower follower_;
};
