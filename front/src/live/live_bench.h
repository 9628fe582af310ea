// The live bench's work, apart from the web: one gaugehost session (through its
// host client), the scenarios it can fly and the state store that every page
// follows. The store holds the state; the session draws it, and takes the store's
// state before each frame when another source (a feed) has changed it. When the
// host's worker ends (a fault in module code, a kill) a new one is started and the
// state restored into it; one that fails again at once fails at every start, and is
// shown rather than started again. Not thread-safe: the server calls it from one
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flights/flight.h"
#include "client/host_client.h"
#include "flights/scenario.h"
#include "state/state_store.h"

// A request the bench will not carry out (400).
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The host cannot answer now (503): its worker has ended, or fails at every start.
struct HostUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class LiveBench {
public:
    // Starts the host; throws HostEnded when it cannot start at all.
    LiveBench(const HostLaunch& launch, std::map<std::string, Scenario> scenarios, StateStore& store);

    nlohmann::json describe() const;
    // The body of a frame answer: the length of the JSON (4 bytes, little-endian), the
    // JSON (size, variables by name, evaluation, any click, the state's serial), then
    // the RGBA pixels.
    std::string frame(const nlohmann::json& request);
    nlohmann::json point(int x, int y);
    // Notices a worker that has ended while idle, and starts another.
    void watch();

private:
    template <typename Work>
    auto withHost(Work work);
    void recover(const HostEnded& ended);
    void startHost();
    void mirror();                           // the store's state into the session, when it has changed
    void published(std::uint64_t serial);    // the bench's own change, which the session holds
    void showFlight(const nlohmann::json& request);
    nlohmann::json setControls(const nlohmann::json& request, std::vector<std::string>& warnings);
    nlohmann::json variablesByName(const nlohmann::json& document) const;
    void release(const nlohmann::json& names);

    HostLaunch launch_;
    std::map<std::string, Scenario> scenarios_;
    StateStore& store_;
    std::unique_ptr<HostClient> client_;
    std::uint64_t mirrored_ = 0;  // the serial of the store's state that the session holds
    std::chrono::steady_clock::time_point mirroredSample_{};  // when the feed's sample it holds arrived
    nlohmann::json description_;
    int width_ = 0, height_ = 0;
    std::map<std::string, std::string> nameOf_;  // variable number -> control name
    std::optional<Flight> flight_;
    std::string flightName_;
};
