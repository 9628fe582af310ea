// The instrument's state as every page follows it: the controls' values by name, the
// source of the last change ("controls", "flight", "feed"), a serial number that
// counts the changes, how the host's worker stands (restarted, and why), and how a
// running feed stands. Sources publish into it from any thread; its follower (the
// server's push to every open page) hears of each change in order. A variable that a
// control has set while a feed runs is held: the feed leaves it alone until it is
// released.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct WorkerStatus {
    int restarts = 0;     // new workers started after one ended
    bool failed = false;  // it fails at every start: no more are started
    std::string notice;   // the line that the page shows, naming the cause; empty when all is well
};

// A running feed: what it is, its rate and its last sample.
struct FeedStatus {
    std::string name;        // what the page calls it: "FlightGear on UDP 127.0.0.1:5510"
    double rate = 0;         // samples received per second, over the last second
    std::uint64_t received = 0, malformed = 0;
    std::string lastError;   // what was wrong with the last malformed line
    std::chrono::steady_clock::time_point lastSample{};  // the epoch: none yet
    bool stale = false;      // nothing for more than a second: the receiver shows no power
};

struct StateSnapshot {
    std::uint64_t serial = 0;
    nlohmann::json variables = nlohmann::json::object();
    std::string source = "start";
    WorkerStatus worker;
    std::optional<FeedStatus> feed;
    std::set<std::string> held;  // the variables a control holds while a feed runs

    // The document of GET /api/state and of each push.
    nlohmann::ordered_json toJson() const;
};

class StateStore {
public:
    using Follower = std::function<void(const StateSnapshot&)>;

    // The values given are merged over those held; returns the new serial number.
    std::uint64_t publish(const nlohmann::json& variables, const std::string& source);
    // A feed's sample: the held variables are left out, and the feed's status replaced;
    // with no variables, only the status changes (and the serial stays).
    std::uint64_t publishFeed(const nlohmann::json& variables, const FeedStatus& feed);
    // The controls take these variables over from a running feed, or give them back.
    void hold(const std::set<std::string>& names);
    void release(const std::set<std::string>& names);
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
